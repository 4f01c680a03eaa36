#include "borebank/borebank.h"

#include "sqlite_store.h"
#include "store.h"

#include <new>
#include <string>

struct CBorebank::Impl {
    std::unique_ptr<borebank::Store> store;
};

namespace {

// Per thread, so a host opening stores on several threads reads its own reason.
thread_local std::string lastError;

} // namespace

CBorebank* CBorebank::Adopt(Impl* impl) noexcept
{
    auto* bank = new (std::nothrow) CBorebank;
    if (bank == nullptr) {
        delete impl;
        return nullptr;
    }
    bank->impl_ = impl;
    return bank;
}

CBorebank::~CBorebank() { delete impl_; }

extern "C" CBorebank* BorebankOpen(const char* path)
{
    try {
        std::string error;
        std::unique_ptr<borebank::Store> store = borebank::LoadSqliteStore(path, error);
        if (store == nullptr) {
            lastError = error;
            return nullptr;
        }
        CBorebank* bank = CBorebank::Adopt(new CBorebank::Impl{std::move(store)});
        lastError = bank != nullptr ? "" : "not enough memory for the store";
        return bank;
    } catch (const std::bad_alloc&) {
        lastError = "not enough memory to load the store";
    } catch (const std::exception& e) {
        lastError = std::string("cannot load the store: ") + e.what();
    } catch (...) {
        lastError = "cannot load the store";
    }
    return nullptr;
}

extern "C" void BorebankClose(CBorebank* bank) { delete bank; }

extern "C" const char* BorebankLastError(void) { return lastError.c_str(); }

int32_t CBorebank::GetExpEngInfoByCode(const char* engCode, CMineExpEng& eng)
{
    return impl_->store->GetExpEngInfoByCode(engCode, eng);
}

int32_t CBorebank::GetEngSurveyInfosByCode(const char* lineCode, const char* engCode, int16_t engType,
                                           CMineExpEngSurvey** points, int32_t* count)
{
    return impl_->store->GetEngSurveyInfosByCode(lineCode, engCode, engType, points, count);
}

int32_t CBorebank::GetAssayInfoByCode(const char* lineCode, const char* engCode, const char* assayCode,
                                      int16_t engType, const int32_t* itemIds, int32_t itemCount,
                                      CMineAssay& assay)
{
    return impl_->store->GetAssayInfoByCode(lineCode, engCode, assayCode, engType, itemIds, itemCount,
                                            assay);
}

int32_t CBorebank::GetAssayCodesByCode(const char* lineCode, const char* engCode, int16_t engType,
                                       AssayCode** codes, int32_t* count)
{
    return impl_->store->GetAssayCodesByCode(lineCode, engCode, engType, codes, count);
}

int32_t CBorebank::GetKTXInfoByCode(const char* lineCode, CMineProfile& profile)
{
    return impl_->store->GetKTXInfoByCode(lineCode, profile);
}

#include <afx/afx.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Seen {
    std::vector<std::string> texts;
    std::vector<unsigned> types;
};

int Record(const char* text, unsigned type, void* context)
{
    auto* seen = static_cast<Seen*>(context);
    seen->texts.emplace_back(text);
    seen->types.push_back(type);
    return 1;
}

TEST(Afx, MessageBoxReachesTheInstalledHandlerWithTheBytesAsPassed)
{
    Seen seen;
    AfxSetMessageHandler(&Record, &seen);
    const char gbk[] = "\xce\xde\xd0\xa7\xd6\xb5"; // GBK for "invalid value"
    EXPECT_EQ(AfxMessageBox(gbk, MB_OK, 0), 1);
    AfxSetMessageHandler(nullptr, nullptr);
    ASSERT_EQ(seen.texts.size(), 1u);
    EXPECT_EQ(seen.texts[0], gbk);
    EXPECT_EQ(seen.types[0], MB_OK);
}

TEST(Afx, DefaultHandlerWritesOneUtf8LineToStandardError)
{
    AfxSetMessageHandler(nullptr, nullptr);
    testing::internal::CaptureStderr();
    AfxMessageBox("\xce\xde\xd0\xa7\xd6\xb5");
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "\xe6\x97\xa0\xe6\x95\x88\xe5\x80\xbc\n"); // UTF-8 for the same text
}

struct CountingApp : CWinApp {
    int inits = 0;
    int exits = 0;
    int InitInstance() override { ++inits; return CWinApp::InitInstance(); }
    int ExitInstance() override { ++exits; return CWinApp::ExitInstance(); }
};

TEST(Afx, ModuleStartupAndShutdownRunTheAppObject)
{
    CountingApp app;
    EXPECT_EQ(app.m_pszAppName, nullptr);
    int before = AfxRunningModuleCount();
    EXPECT_EQ(AfxModuleStartup(&app), 1);
    EXPECT_EQ(app.inits, 1);
    EXPECT_EQ(AfxRunningModuleCount(), before + 1);
    AfxModuleShutdown(&app);
    EXPECT_EQ(app.exits, 1);
    EXPECT_EQ(AfxRunningModuleCount(), before);
}

TEST(Afx, InstanceHandleIsTheProgramsAndStable)
{
    EXPECT_NE(AfxGetInstanceHandle(), nullptr);
    EXPECT_EQ(AfxGetInstanceHandle(), AfxGetInstanceHandle());
}

} // namespace

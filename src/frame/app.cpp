#include <afx/afx.h>

namespace {

// The module's one application object; it adds nothing to CWinApp.
class CLodestatApp : public CWinApp {
public:
    CLodestatApp() : CWinApp(nullptr) {}
};

CLodestatApp theApp;

// Defined after theApp, so it starts after the object is built and shuts down
// before it is destroyed.
struct ModuleLifetime {
    ModuleLifetime() { AfxModuleStartup(&theApp); }
    ~ModuleLifetime() { AfxModuleShutdown(&theApp); }
    ModuleLifetime(const ModuleLifetime&) = delete;
    ModuleLifetime& operator=(const ModuleLifetime&) = delete;
} moduleLifetime;

} // namespace

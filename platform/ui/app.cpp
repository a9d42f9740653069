// The application framework. One application object per process; its main frame's queue is
// the user-interface thread's message loop.
#include "ui/app.h"

namespace ui {

namespace {
std::atomic<CWinApp*> theApp{nullptr};
}

void CDocument::AddView(CView* view) {
    views_.push_back(view);
    view->document_ = this;
}

bool CDocument::OnNewDocument() {
    DeleteContents();
    SetModifiedFlag(false);
    path_.clear();
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path) {
    DeleteContents();
    SetModifiedFlag(false);
    path_ = path;
    return true;
}

bool CDocument::CanCloseFrame(CFrameWnd*) { return SaveModified(); }

CFrameWnd::CFrameWnd()
    : window_(std::make_unique<win::Window>(
          [this](unsigned msg, uintptr_t wParam, intptr_t lParam) {
              return WindowProc(msg, wParam, lParam);
          })) {}

CFrameWnd::~CFrameWnd() { window_->Destroy(); }

void CFrameWnd::DestroyWindow() { window_->Destroy(); }

intptr_t CFrameWnd::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    switch (msg) {
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_COMMAND: {
        const char* text = reinterpret_cast<const char*>(lParam);
        return OnCommand(static_cast<unsigned>(wParam), text ? text : "") ? 1 : 0;
    }
    default:
        return 0;
    }
}

void CFrameWnd::OnClose() {
    if (document_ && !document_->CanCloseFrame(this))
        return;
    if (document_)
        document_->OnCloseDocument();
    DestroyWindow();
}

bool CFrameWnd::OnCommand(unsigned, const std::string&) { return false; }

CWinApp::CWinApp(std::string name) : name_(std::move(name)) { theApp.store(this); }

CWinApp::~CWinApp() {
    CWinApp* self = this;
    theApp.compare_exchange_strong(self, nullptr);
}

int CWinApp::Run() {
    if (m_pMainWnd) {
        win::Window& window = m_pMainWnd->Window();
        while (!quitPosted_ && window.IsAlive())
            window.PumpOne(true);
    }
    return ExitInstance();
}

void CWinApp::PostQuitMessage(int code) {
    quitCode_ = code;
    quitPosted_ = true;
    if (m_pMainWnd)
        m_pMainWnd->Window().Wake();
}

void CWinApp::LoadStdProfileSettings(int recentFiles) {
    recent_ = std::make_unique<win::RecentFileList>(GetProfile(), recentFiles);
}

win::Profile& CWinApp::GetProfile() {
    if (!profile_)
        profile_ = std::make_unique<win::Profile>(name_);
    return *profile_;
}

CWinApp* AfxGetApp() { return theApp.load(); }

} // namespace ui

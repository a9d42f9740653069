// The application framework of a single-document console program: application, document,
// view and frame, in the shape the desktop framework gives them.
//
// The frame owns the user-interface thread's message queue (`win::Window`): every other
// thread reaches it only by sent or posted messages, and `CWinApp::Run` handles them in
// order on the thread that made the frame until the program quits. A message's handler is
// the frame's virtual `WindowProc`.
#pragma once

#include "ui/messages.h"
#include "ui/statusbar.h"
#include "win/profile.h"
#include "win/window.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// Window messages of the frame: WM_SIZE, WM_CLOSE, WM_COMMAND (wParam: command id; lParam:
// a text or 0) and WM_APP come from ui/messages.h.

// Framework command ids.
constexpr unsigned ID_APP_ABOUT = 57664;
constexpr unsigned ID_APP_EXIT = 57665;
constexpr unsigned ID_FILE_OPEN = 57601;

class CDocument;
class CFrameWnd;

class CView {
public:
    virtual ~CView() = default;
    CDocument* GetDocument() const { return document_; }
    // Empties what the view shows (the document's DeleteContents calls it).
    virtual void ClearContents() {}

private:
    friend class CDocument;
    CDocument* document_ = nullptr;
};

class CDocument {
public:
    virtual ~CDocument() = default;
    // Attaches a view (lent; the frame owns it).
    void AddView(CView* view);
    CView* GetFirstView() const { return views_.empty() ? nullptr : views_.front(); }

    virtual bool OnNewDocument();
    // Takes `path` as the document's file; true when it is open.
    virtual bool OnOpenDocument(const std::string& path);
    virtual void DeleteContents() {}
    // Whether the frame may close; the default asks nothing.
    virtual bool CanCloseFrame(CFrameWnd* frame);
    virtual bool SaveModified() { return true; }
    virtual void OnCloseDocument() { SetModifiedFlag(false); }
    // Called when the frame's views are shown (or hidden).
    virtual void OnShowViews(bool visible) { (void)visible; }

    void SetPathName(const std::string& path) { path_ = path; }
    const std::string& GetPathName() const { return path_; }
    void SetModifiedFlag(bool modified) { modified_ = modified; }
    bool IsModified() const { return modified_; }

private:
    std::vector<CView*> views_;
    std::string path_;
    bool modified_ = false;
};

class CFrameWnd {
public:
    // Makes the frame's message queue on the calling (user-interface) thread.
    CFrameWnd();
    virtual ~CFrameWnd();
    CFrameWnd(const CFrameWnd&) = delete;
    CFrameWnd& operator=(const CFrameWnd&) = delete;

    win::Window& Window() { return *window_; }
    // Destroys the frame's window: Run ends; queued messages are dropped.
    void DestroyWindow();
    bool IsWindow() const { return window_->IsAlive(); }

    void SetActiveDocument(CDocument* document) { document_ = document; }
    CDocument* GetActiveDocument() const { return document_; }
    void SetActiveView(CView* view) { view_ = view; }
    CView* GetActiveView() const { return view_; }
    CStatusBar& GetMessageBar() { return statusBar_; }
    void SetTitle(const std::string& title) { title_ = title; }
    const std::string& GetTitle() const { return title_; }

    // Handles one message on the user-interface thread.
    virtual intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam);
    // WM_CLOSE: asks the document, then destroys the window.
    virtual void OnClose();
    // WM_COMMAND: true when the command was handled. `text` is the command's text argument
    // (empty when none).
    virtual bool OnCommand(unsigned id, const std::string& text);

protected:
    CStatusBar statusBar_;

private:
    std::unique_ptr<win::Window> window_;
    CDocument* document_ = nullptr;
    CView* view_ = nullptr;
    std::string title_;
};

class CWinApp {
public:
    // `name`: the program's name, also the name of its profile.
    explicit CWinApp(std::string name);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual bool InitInstance() = 0;
    // Handles the main frame's messages until the program quits or the frame is destroyed;
    // returns ExitInstance's result.
    virtual int Run();
    // The exit status of the program (the quit code by default).
    virtual int ExitInstance() { return quitCode_; }

    // Ends Run after the message being handled, with `code` as the quit code.
    void PostQuitMessage(int code);
    bool QuitPosted() const { return quitPosted_; }
    int QuitCode() const { return quitCode_; }

    // The program's profile and its recent-file list (after LoadStdProfileSettings).
    void LoadStdProfileSettings(int recentFiles);
    win::Profile& GetProfile();
    win::RecentFileList* GetRecentFileList() { return recent_.get(); }
    const std::string& Name() const { return name_; }

    CFrameWnd* m_pMainWnd = nullptr; // lent; the program owns its frame

private:
    std::string name_;
    std::unique_ptr<win::Profile> profile_;
    std::unique_ptr<win::RecentFileList> recent_;
    std::atomic<bool> quitPosted_{false};
    std::atomic<int> quitCode_{0};
};

// The one application object of the process (null before one is made).
CWinApp* AfxGetApp();

} // namespace ui

// Dialogs and form views made from dialog templates, and the exchange of their controls'
// values with the program's variables (data exchange and validation).
//
// A template comes from the current resource table (res::Current) when the window is
// created; its sizes are in dialog units (6 x 13 base units). Every control of the template
// becomes a window with a framework object of its class (Static, Edit, Button, ComboBox,
// ...), which the program may replace by an object of its own class (DataExchange::Control,
// Window::SubclassDlgItem).
//
// A modal dialog (DoModal) runs the loop until EndDialog; while it waits, the modal driver
// plays the user (a script in tests, a person at the terminal). Keys: Esc sends IDCANCEL,
// Enter the default button's command, F1 asks for help with context 0x20000 + template.
#pragma once

#include "ui/controls.h"
#include "ui/window.h"

#include <functional>
#include <string>

namespace ui {

class DataExchange;

// What dialogs and form views share: their template, its controls, data exchange.
class TemplateWindow : public Window {
public:
    explicit TemplateWindow(int templateId) : templateId_(templateId) {}
    int GetTemplateId() const { return templateId_; }
    // Moves values between the controls and the variables: `save` true reads and validates
    // the controls (false when a value is refused: the box was shown, the control has the
    // focus and the window stays); false writes the variables into the controls.
    bool UpdateData(bool save = true);
    virtual void DoDataExchange(DataExchange& dx);

protected:
    // Creates the window of `kind` from the template of the current resource table with
    // its controls; false (nothing made) when the table lacks the template or the creation
    // is refused. `rect` null: the template's size at (0, 0).
    bool CreateFromTemplate(WindowKind kind, Window* parent, const Rect* rect, uint32_t style, int id);
    int templateId_;
};

class Dialog : public TemplateWindow {
public:
    explicit Dialog(int templateId, Window* parent = nullptr)
        : TemplateWindow(templateId), parent_(parent) {}

    // Runs the dialog modally: -1 when the template is missing, else the EndDialog result.
    virtual int DoModal();
    // Creates the dialog modeless (visible unless its template says hidden); false when
    // the template is missing or the creation is refused.
    bool Create(int templateId, Window* parent = nullptr);
    bool Create(Window* parent = nullptr) { return Create(templateId_, parent); }
    // Ends a modal dialog with `result`; a modeless one is hidden.
    void EndDialog(int result);
    bool IsModal() const { return modal_; }
    int Result() const { return result_; }
    void SetDefID(int id);
    int GetDefID() const;
    // Gives the focus to a control of the dialog.
    void GotoDlgCtrl(Window* control);

    // WM_INITDIALOG: the default writes the variables into the controls; true lets the
    // framework focus the first control.
    virtual bool OnInitDialog();
    // IDOK: the default reads the controls and, when they are accepted, ends with IDOK.
    virtual void OnOK();
    // IDCANCEL (also Esc and the window's close): ends with IDCANCEL.
    virtual void OnCancel();
    // The help request (F1, WM_COMMANDHELP): `context` 0 means 0x20000 + the template.
    // The default hands it to WinHelp; true when handled.
    virtual bool OnCommandHelp(unsigned context);

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnCommand(unsigned id, unsigned code) override;
    void OnClose() override { OnCancel(); }

private:
    Window* parent_;
    bool modal_ = false;
    bool ended_ = false;
    int result_ = 0;
};

class FormView : public TemplateWindow {
public:
    explicit FormView(int templateId) : TemplateWindow(templateId) {}
    // Creates the view's window as a child of `parent` over `rect` (null: the template's
    // size); false when the template is missing.
    bool Create(Window* parent, const Rect* rect = nullptr, int id = 0xE900,
                uint32_t style = WS_CHILD | WS_VISIBLE);
    // The first update after creation (its owner calls it); the default writes the
    // variables into the controls.
    virtual void OnInitialUpdate();

protected:
    // A form view deletes itself when its window is destroyed.
    void PostNcDestroy() override { delete this; }
};

// One exchange between a template window's controls and variables.
class DataExchange {
public:
    DataExchange(TemplateWindow& window, bool save) : window_(window), save_(save) {}
    bool IsSaving() const { return save_; }
    bool Failed() const { return failed_; }
    TemplateWindow& GetWindow() { return window_; }

    // Text of an edit (or any window text). Reading: blanks, the value, blanks; an integer
    // must be one ("Please enter an integer."), a number a finite one, which may be 0 only
    // when its text begins with "0" ("Please enter a number."). Writing: integers as they
    // are, floats with 6 significant digits, doubles with 15. A control that the window
    // lacks is skipped.
    void Text(int id, int& value);
    void Text(int id, unsigned& value);
    void Text(int id, float& value);
    void Text(int id, double& value);
    void Text(int id, std::string& value);
    // Check box state (0, 1, 2).
    void Check(int id, int& value);
    // The index of the checked radio button of the group that starts with `id`; -1 none.
    void Radio(int id, int& value);
    // Combo selection index and text, list selection index, slider position.
    void ComboIndex(int id, int& value);
    void ComboString(int id, std::string& value);
    void ListIndex(int id, int& value);
    void SliderPos(int id, int& value);
    // Hands the control `id` to `control` (an object of the program's class) when it has no
    // window yet.
    void Control(int id, Window& control);

    // Validation of the value just read (only when saving, after the control's exchange):
    // "Please enter an integer between %1 and %2." for integers, "Please enter a number
    // between %1 and %2." for numbers (bounds of doubles with 15 significant digits, of
    // floats with 6).
    void MinMax(int value, int min, int max);
    void MinMax(unsigned value, unsigned min, unsigned max);
    void MinMax(float value, float min, float max);
    void MinMax(double value, double min, double max);
    void MaxChars(const std::string& value, int count);

    // The control an exchange is about to read (the one a refusal focuses); null when the
    // window lacks it (the exchange is then skipped).
    Window* PrepareCtrl(int id);
    // Refuses the exchange: shows `message` (when not empty) in a box, focuses the last
    // prepared control (selecting its text) and marks the exchange failed.
    void Fail(const std::string& message);

private:
    bool skip() const { return failed_; }
    // A text exchange: writes `written`, or reads with `read` (false: refused with `refusal`).
    void exchangeText(int id, const std::string& written,
                      const std::function<bool(const std::string&)>& read, const char* refusal);
    // A state exchange with a control of class `C`: `read` when saving, else `write`.
    template <class C, class Read, class Write>
    void exchangeState(int id, Read read, Write write) {
        if (skip())
            return;
        auto* c = dynamic_cast<C*>(PrepareCtrl(id));
        if (!c)
            return;
        if (save_) {
            read(*c);
            lastRead_ = true;
        } else {
            write(*c);
        }
    }
    // A validation: refuses with `message` when the value read is not `inside`.
    void checkRange(bool inside, const std::string& message);
    TemplateWindow& window_;
    bool save_;
    bool failed_ = false;
    Window* last_ = nullptr;
    bool lastRead_ = false; // the last control's value was read successfully
};

// Parsing as the data exchange reads: blanks, the value, blanks.
bool ParseDialogInt(const std::string& text, long long& value);
bool ParseDialogDouble(const std::string& text, double& value);

// The help system: shows the help topic `context` (recorded by the driver).
void WinHelp(unsigned context);

// A wait cursor for a long operation on the user-interface thread (recorded only).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    // How many wait cursors are shown now.
    static int Depth();
};

} // namespace ui

// Dialogs, form views and data exchange.
#include "ui/dialog.h"

#include "resources/table.h"
#include "ui/driver.h"
#include "ui/msgbox.h"
#include "ui/record.h"

#include <atomic>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace ui {

namespace {
// Pairs a control class name, as templates spell it, with the window kind created for it.
struct ControlClass {
    const char* name;
    WindowKind kind;
};
// Names are compared exactly, case included. A name missing here is no error: CreateFromTemplate
// starts from Static and keeps that kind when nothing matches. "static" and "frame" share one
// kind.
const ControlClass kClasses[] = {
    {"static", WindowKind::Static},   {"frame", WindowKind::Static},
    {"edit", WindowKind::Edit},       {"button", WindowKind::Button},
    {"check", WindowKind::CheckBox},  {"radio", WindowKind::RadioButton},
    {"group", WindowKind::GroupBox},  {"combo", WindowKind::ComboBox},
    {"list", WindowKind::ListBox},    {"slider", WindowKind::Slider},
    {"tree", WindowKind::Tree},       {"tab", WindowKind::Tab},
    {"progress", WindowKind::Progress},
};

// The object class is coarser than the kind: push buttons, check boxes, radio buttons and group
// boxes are all Button objects, and CreateAs receives the exact kind separately.
// DataExchange::Radio casts radio button windows to Button on that basis.
std::unique_ptr<Window> objectFor(WindowKind kind) {
    switch (kind) {
    case WindowKind::Static:
        return std::make_unique<Static>();
    case WindowKind::Edit:
        return std::make_unique<Edit>();
    case WindowKind::Button:
    case WindowKind::CheckBox:
    case WindowKind::RadioButton:
    case WindowKind::GroupBox:
        return std::make_unique<Button>();
    case WindowKind::ComboBox:
        return std::make_unique<ComboBox>();
    case WindowKind::ListBox:
        return std::make_unique<ListBox>();
    case WindowKind::Slider:
        return std::make_unique<Slider>();
    case WindowKind::Tree:
        return std::make_unique<TreeCtrl>();
    case WindowKind::Tab:
        return std::make_unique<TabCtrl>();
    case WindowKind::Progress:
        return std::make_unique<ProgressCtrl>();
    default:
        return std::make_unique<Window>();
    }
}

// Searches the table that is current at the time of the call; null means no table is loaded or it
// lacks the template.
const ResDialog* findTemplate(int id) {
    const res::Table* table = res::Current();
    return table ? table->FindDialog(id) : nullptr;
}

// Decides where DoModal may put the initial focus. Labels, group boxes, tabs and progress bars are
// passed over.
bool takesFocus(WindowKind kind) {
    switch (kind) {
    case WindowKind::Edit:
    case WindowKind::Button:
    case WindowKind::CheckBox:
    case WindowKind::RadioButton:
    case WindowKind::ComboBox:
    case WindowKind::ListBox:
    case WindowKind::Slider:
    case WindowKind::Tree:
        return true;
    default:
        return false;
    }
}

// Shared by all WaitCursor objects; atomic, so they may be made and destroyed on different threads
// without losing a count.
std::atomic<int> waitCursors{0};
} // namespace

// ---- Template windows.

bool TemplateWindow::CreateFromTemplate(WindowKind kind, Window* parent, const Rect* rect,
                                        uint32_t style, int id) {
    // Refuses before anything is created, also when this object already has a window.
    const ResDialog* t = findTemplate(templateId_);
    if (!t || IsWindow())
        return false;
    // A caller's rectangle is used unchanged, while the template's size must first be converted
    // from dialog units to pixels.
    Rect place = rect ? *rect
                      : Rect{0, 0, DialogUnitsToPixelsX(t->cx), DialogUnitsToPixelsY(t->cy)};
    // The window starts hidden whatever the caller asked for, so it isn't seen while its controls
    // are being added. Callers show it themselves with ShowWindow.
    uint32_t windowStyle = style & ~WS_VISIBLE;
    if (t->style & RES_SYSMENU)
        windowStyle |= WS_SYSMENU;
    if (!CreateAs(kind, parent, id, place, windowStyle, t->caption ? t->caption : "", t->style))
        return false;
    WindowRecord* self = Record();
    self->templateId = templateId_;
    for (int i = 0; i < t->controlCount; i++) {
        const ResControl& c = t->controls[i];
        WindowKind ck = WindowKind::Static;
        // For example, "radio" turns the initial Static into RadioButton.
        for (const ControlClass& cls : kClasses)
            if (std::strcmp(cls.name, c.cls) == 0)
                ck = cls.kind;
        uint32_t cs = WS_CHILD;
        // The template flag is the reverse of the window style: a control is visible unless marked
        // hidden.
        if (!(c.style & RES_HIDDEN))
            cs |= WS_VISIBLE;
        if (c.style & RES_DISABLED)
            cs |= WS_DISABLED;
        // The group mark matters beyond layout: DataExchange::Radio ends a radio group at the next
        // control that carries it.
        if (c.style & RES_GROUP)
            cs |= WS_GROUP;
        if (c.style & RES_BORDER)
            cs |= WS_BORDER;
        std::unique_ptr<Window> object = objectFor(ck);
        // Templates store position and size, but Rect wants corners: x 10 with cx 50 gives a right
        // edge of 60 dialog units before conversion.
        Rect r = DialogUnitsToPixels({c.x, c.y, c.x + c.cx, c.y + c.cy});
        // A control that can't be created is left out and its object freed here; the rest of the
        // window is still built.
        if (!object->CreateAs(ck, this, c.id, r, cs, c.caption ? c.caption : "", c.style))
            continue;
        // The record is fetched before the move because `object` is null afterwards. From then on
        // the window's record owns the control object.
        WindowRecord* cr = WindowAccess::Rec(object.get());
        cr->owned = std::move(object);
        // Template items go only into controls whose object is an ItemList; for others they are
        // ignored.
        if (auto* list = dynamic_cast<ItemList*>(cr->object))
            for (int k = 0; k < c.itemCount; k++)
                list->AddString(c.items[k]);
        // If several controls carry the default flag, the last one wins.
        if (c.style & RES_DEFAULT)
            self->defaultId = c.id;
    }
    return true;
}

// With no override there is nothing to exchange, so UpdateData succeeds without touching a
// control.
void TemplateWindow::DoDataExchange(DataExchange&) {}

// One DoDataExchange serves both directions, and `save` picks which. Each call makes a new
// DataExchange, so an earlier refusal doesn't carry over.
bool TemplateWindow::UpdateData(bool save) {
    DataExchange dx(*this, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

// ---- Dialogs.

int Dialog::DoModal() {
    return OnUiThread<int>(nullptr, -1, [&] {
        if (!findTemplate(templateId_)) {
            Driver::Instance().Note("dialog " + std::to_string(templateId_) +
                                    ": no such template; DoModal returns -1");
            return -1;
        }
        // Reset before creation so the same object can run again, and so an EndDialog called while
        // the dialog initializes isn't overwritten.
        modal_ = true;
        ended_ = false;
        result_ = -1;
        Window* owner = parent_ ? parent_->GetTopLevelParent() : nullptr;
        // Remembered so that an owner which was already disabled, say by an outer modal dialog,
        // isn't enabled when this one ends.
        bool ownerWasEnabled = owner && owner->IsWindowEnabled();
        if (!CreateFromTemplate(WindowKind::Dialog, nullptr, nullptr, 0, 0)) {
            modal_ = false;
            return -1;
        }
        // Done only after creation succeeded, so the failure return above leaves the owner as it
        // was.
        if (owner)
            owner->EnableWindow(false);
        // A nonzero answer leaves the focus to the framework, which takes the first visible,
        // enabled control that accepts it. A handler that sets the focus itself returns false. The
        // handler may also have destroyed the window, hence the check.
        if (SendMessage(WM_INITDIALOG, 0, 0) != 0 && IsWindow()) {
            for (Window* c : GetChildren()) {
                if (c->IsWindowVisible() && c->IsWindowEnabled() && takesFocus(c->Kind())) {
                    c->SetFocus();
                    break;
                }
            }
        }
        // A dialog that was ended during its initialization is never shown.
        if (IsWindow() && !ended_)
            ShowWindow(SW_SHOW);
        Driver::Instance().DialogOpened(*this);
        Loop::Instance().RunModal(this, [&] { return ended_ || !IsWindow(); });
        // A window destroyed without EndDialog yields -1; after EndDialog(IDOK) the result is
        // IDOK.
        int result = ended_ ? result_ : -1;
        if (owner && ownerWasEnabled && owner->IsWindow())
            owner->EnableWindow(true);
        Driver::Instance().DialogEnded(*this, result);
        DestroyWindow();
        modal_ = false;
        return result;
    });
}

// Stores the template and parent in the object, so a later DoModal uses them too.
bool Dialog::Create(int templateId, Window* parent) {
    return OnUiThread<bool>(nullptr, false, [&] {
        templateId_ = templateId;
        parent_ = parent;
        const ResDialog* t = findTemplate(templateId);
        if (!t)
            return false;
        modal_ = false;
        ended_ = false;
        // With a parent the dialog becomes a child window; without one it gets no child style.
        uint32_t style = parent ? WS_CHILD : 0;
        if (!CreateFromTemplate(WindowKind::Dialog, parent, nullptr, style, 0))
            return false;
        // The answer is ignored: unlike DoModal, a modeless dialog gets no initial focus from
        // here.
        SendMessage(WM_INITDIALOG, 0, 0);
        // The initialization handler may have destroyed the window; in that case nothing is shown
        // and Create returns false.
        if (IsWindow() && !(t->style & RES_HIDDEN))
            ShowWindow(SW_SHOW);
        return IsWindow();
    });
}

// Only records the outcome. DoModal's loop condition then becomes true and DoModal destroys the
// window, so code following this call in a handler still runs with the window in place. A modeless
// dialog is hidden, not destroyed.
void Dialog::EndDialog(int result) {
    RunOnUiThread(this, [&] {
        result_ = result;
        ended_ = true;
        if (!modal_)
            ShowWindow(SW_HIDE);
    });
}

// The id lives in the window's record, so the call has no effect before the window exists.
void Dialog::SetDefID(int id) {
    if (WindowRecord* r = Record())
        r->defaultId = id;
}

// An id of 0 counts as no default, and IDOK stands in for it, as it does when there is no window.
int Dialog::GetDefID() const {
    WindowRecord* r = Record();
    return r && r->defaultId ? r->defaultId : IDOK;
}

void Dialog::GotoDlgCtrl(Window* control) {
    if (control)
        control->SetFocus();
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

// When a value is refused the dialog stays open with the variables read so far already changed;
// Fail has by then told the user.
void Dialog::OnOK() {
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

bool Dialog::OnCommandHelp(unsigned context) {
    // A zero context is replaced by one derived from the template: with a base of 0x20000,
    // template 100 gives 0x20064.
    WinHelp(context ? context : kHelpContextBase + static_cast<unsigned>(templateId_));
    return true;
}

intptr_t Dialog::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    intptr_t result = 0;
    // The message map comes first, so an entry for WM_INITDIALOG or a help message replaces the
    // virtual method below, and its result is returned as it is.
    if (Map().DispatchMessage(msg, wParam, lParam, &result))
        return result;
    if (msg == WM_INITDIALOG)
        return OnInitDialog() ? 1 : 0;
    // Only WM_COMMANDHELP carries a context, in lParam; WM_HELP passes 0 and so asks for the
    // template's own topic.
    if (msg == WM_COMMANDHELP || msg == WM_HELP)
        return OnCommandHelp(msg == WM_COMMANDHELP ? static_cast<unsigned>(lParam) : 0) ? 1 : 0;
    return Window::WindowProc(msg, wParam, lParam);
}

bool Dialog::OnCommand(unsigned id, unsigned code) {
    // A command the base class handles goes no further, so a handler found there for IDOK or
    // IDCANCEL takes the place of OnOK or OnCancel.
    if (Window::OnCommand(id, code))
        return true;
    if (code != BN_CLICKED)
        return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

// ---- Form views.

bool FormView::Create(Window* parent, const Rect* rect, int id, uint32_t style) {
    return OnUiThread<bool>(nullptr, false, [&] {
        if (!CreateFromTemplate(WindowKind::Form, parent, rect, style | WS_CHILD, id))
            return false;
        // Needed because CreateFromTemplate strips WS_VISIBLE from the style.
        if (style & WS_VISIBLE)
            ShowWindow(SW_SHOW);
        return true;
    });
}

// Create doesn't call this, so until it runs the controls show the template's contents, not the
// variables.
void FormView::OnInitialUpdate() { UpdateData(false); }

// ---- Parsing.

namespace {
// Skips spaces and tabs only; a line break stops it.
const char* skipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}
} // namespace

// Leaves `value` untouched on failure. " 12 " gives 12, while "12a", "12.5" and an empty text are
// refused.
bool ParseDialogInt(const std::string& text, long long& value) {
    const char* p = skipBlanks(text.c_str());
    // Requires a digit right after the optional sign, because strtoll reports no error for text
    // without a number and skips more kinds of white space than skipBlanks does.
    const char* digits = p + ((*p == '-' || *p == '+') ? 1 : 0);
    if (*digits < '0' || *digits > '9')
        return false;
    // strtoll sets errno on overflow but doesn't clear it on success, so an old ERANGE would look
    // like a new one.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    if (errno == ERANGE)
        return false;
    if (*skipBlanks(end) != '\0')
        return false;
    value = v;
    return true;
}

bool ParseDialogDouble(const std::string& text, double& value) {
    const char* p = skipBlanks(text.c_str());
    char first = *p;
    char* end = nullptr;
    double v = std::strtod(p, &end);
    // Refuses text with no number as well as "inf", "nan" and values too large for a double, such
    // as "1e999".
    if (end == p || !std::isfinite(v))
        return false;
    // Zero counts only when its text starts with the digit 0: "0.0" is accepted, ".0" and "-0" are
    // not.
    if (v == 0.0 && first != '0')
        return false;
    if (*skipBlanks(end) != '\0')
        return false;
    value = v;
    return true;
}

// ---- Data exchange.

namespace {
const char* const kEnterInteger = "Please enter an integer.";
const char* const kEnterNumber = "Please enter a number.";
const char* const kIntegerRange = "Please enter an integer between %1 and %2.";
const char* const kNumberRange = "Please enter a number between %1 and %2.";

// Replaces the first occurrence of each marker: 1 and 10 give "between 1 and 10".
std::string fillRange(const char* pattern, const std::string& low, const std::string& high) {
    std::string text = pattern;
    size_t at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, low);
    at = text.find("%2");
    if (at != std::string::npos)
        text.replace(at, 2, high);
    return text;
}

// Drops trailing zeros and switches to an exponent for large values: with 6 digits, 0.1f is
// written "0.1" and 1234567 becomes "1.23457e+06".
std::string formatG(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

// Spares a control that already shows the text a needless SetWindowText.
void setTextIfDifferent(Window* w, const std::string& text) {
    if (w->GetWindowText() != text)
        w->SetWindowText(text);
}
} // namespace

// Forgets the previous control even when the new one is missing, so a following validation is
// skipped instead of judging the wrong control.
Window* DataExchange::PrepareCtrl(int id) {
    last_ = window_.GetDlgItem(id);
    lastRead_ = false;
    return last_;
}

// The first refusal ends the exchange: later transfers and validations see failed_ and do nothing,
// so the user gets one message at a time.
void DataExchange::Fail(const std::string& message) {
    if (!message.empty())
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    // Checked after the box has closed, since the window may have gone meanwhile. Focusing after
    // the box also leaves the user in the refused control.
    if (last_ && last_->IsWindow()) {
        last_->SetFocus();
        if (auto* edit = dynamic_cast<Edit*>(last_))
            edit->SetSel(0, -1);
    }
    failed_ = true;
    lastRead_ = false;
}

void DataExchange::exchangeText(int id, const std::string& written,
                                const std::function<bool(const std::string&)>& read,
                                const char* refusal) {
    if (skip())
        return;
    Window* w = PrepareCtrl(id);
    if (!w)
        return;
    if (!save_) {
        setTextIfDifferent(w, written);
        return;
    }
    // `read` stores the value itself when it accepts the text. Only then is lastRead_ set, which
    // allows a range check to follow.
    if (!read(w->GetWindowText()))
        return Fail(refusal);
    lastRead_ = true;
}

void DataExchange::Text(int id, int& value) {
    exchangeText(id, std::to_string(value), [&](const std::string& text) {
        long long v = 0;
        // Parsed wide and then narrowed: "3000000000" is a valid long long but is refused here
        // instead of wrapping.
        if (!ParseDialogInt(text, v) || v < INT32_MIN || v > INT32_MAX)
            return false;
        value = static_cast<int>(v);
        return true;
    }, kEnterInteger);
}

void DataExchange::Text(int id, unsigned& value) {
    exchangeText(id, std::to_string(value), [&](const std::string& text) {
        long long v = 0;
        // "-1" parses as an integer, so the sign needs its own test to keep it from becoming a
        // huge unsigned value.
        if (!ParseDialogInt(text, v) || v < 0 || v > UINT32_MAX)
            return false;
        value = static_cast<unsigned>(v);
        return true;
    }, kEnterInteger);
}

void DataExchange::Text(int id, float& value) {
    exchangeText(id, formatG(value, FLT_DIG), [&](const std::string& text) {
        double v = 0;
        // Tested before the cast, because converting a double beyond float's range is undefined;
        // "1e39" is refused.
        if (!ParseDialogDouble(text, v) || std::fabs(v) > FLT_MAX)
            return false;
        value = static_cast<float>(v);
        return true;
    }, kEnterNumber);
}

void DataExchange::Text(int id, double& value) {
    exchangeText(id, formatG(value, DBL_DIG), [&](const std::string& text) {
        // Can write straight into the variable because the parser changes it only on success.
        return ParseDialogDouble(text, value);
    }, kEnterNumber);
}

void DataExchange::Text(int id, std::string& value) {
    // Every text is accepted, so the empty refusal is never used.
    exchangeText(id, value, [&](const std::string& text) {
        value = text;
        return true;
    }, "");
}

void DataExchange::Check(int id, int& value) {
    exchangeState<Button>(id, [&](Button& b) { value = b.GetCheck(); },
                          [&](Button& b) { b.SetCheck(value); });
}

void DataExchange::Radio(int id, int& value) {
    if (skip())
        return;
    Window* first = PrepareCtrl(id);
    if (!first)
        return;
    // The group is found by child order: it starts at `first` and runs to the next control with
    // WS_GROUP. Other kinds in between are passed over and don't count. Radio, label, radio,
    // radio, then an edit with WS_GROUP gives three buttons, and checking the last reads as 2.
    std::vector<Window*> kids = window_.GetChildren();
    auto it = std::find(kids.begin(), kids.end(), first);
    std::vector<Button*> group;
    for (; it != kids.end(); ++it) {
        Window* k = *it;
        // The first button normally carries WS_GROUP itself, so it is exempt from the test that
        // ends the group.
        if (k != first && (k->GetStyle() & WS_GROUP))
            break;
        if (k->Kind() == WindowKind::RadioButton)
            group.push_back(static_cast<Button*>(k));
    }
    if (save_) {
        // Stays -1 when no button is checked; if several are, the last one counts.
        value = -1;
        for (size_t i = 0; i < group.size(); i++)
            if (group[i]->GetCheck() == 1)
                value = static_cast<int>(i);
        lastRead_ = true;
    } else {
        // An index outside the group, such as -1, clears every button.
        for (size_t i = 0; i < group.size(); i++)
            group[i]->SetCheck(static_cast<int>(i) == value ? 1 : 0);
    }
}

void DataExchange::ComboIndex(int id, int& value) {
    // Works on ItemList rather than ComboBox, which lets ListIndex share this code.
    exchangeState<ItemList>(id, [&](ItemList& c) { value = c.GetCurSel(); },
                            [&](ItemList& c) { c.SetCurSel(value); });
}

void DataExchange::ComboString(int id, std::string& value) {
    exchangeState<ComboBox>(id, [&](ComboBox& c) { value = c.GetWindowText(); },
                            [&](ComboBox& c) {
                                // A drop-down list can only show one of its items, so the text is
                                // selected rather than set; if no item matches, the selection is
                                // cleared.
                                if (!c.IsDropDownList())
                                    setTextIfDifferent(&c, value);
                                else if (c.SelectString(-1, value) == CB_ERR)
                                    c.SetCurSel(-1);
                            });
}

void DataExchange::ListIndex(int id, int& value) { ComboIndex(id, value); }

void DataExchange::SliderPos(int id, int& value) {
    exchangeState<Slider>(id, [&](Slider& s) { value = s.GetPos(); },
                          [&](Slider& s) { s.SetPos(value); });
}

// Unlike the value exchanges, this runs in both directions and even after a refusal. Once
// attached, `control` has a window, so repeated updates leave it alone. With the default
// OnInitDialog the attachment happens in the first write, so `control` can't be used as a window
// before that.
void DataExchange::Control(int id, Window& control) {
    if (!control.IsWindow())
        control.SubclassDlgItem(id, &window_);
}

// Judges the last prepared control, so a check must directly follow that control's exchange; after
// another one, a refusal would focus the wrong control. The variable already holds the value when
// it is refused.
void DataExchange::checkRange(bool inside, const std::string& message) {
    if (save_ && !skip() && lastRead_ && !inside)
        Fail(message);
}

// Both bounds are allowed values: with 1 and 10, a 10 passes and an 11 is refused.
void DataExchange::MinMax(int value, int min, int max) {
    checkRange(value >= min && value <= max,
               fillRange(kIntegerRange, std::to_string(min), std::to_string(max)));
}

void DataExchange::MinMax(unsigned value, unsigned min, unsigned max) {
    checkRange(value >= min && value <= max,
               fillRange(kIntegerRange, std::to_string(min), std::to_string(max)));
}

// The comparison uses the full bounds, while the message shows them rounded to 6 digits.
void DataExchange::MinMax(float value, float min, float max) {
    checkRange(value >= min && value <= max,
               fillRange(kNumberRange, formatG(min, FLT_DIG), formatG(max, FLT_DIG)));
}

void DataExchange::MinMax(double value, double min, double max) {
    checkRange(value >= min && value <= max,
               fillRange(kNumberRange, formatG(min, DBL_DIG), formatG(max, DBL_DIG)));
}

// The length is std::string::size(), and one equal to `count` is accepted.
void DataExchange::MaxChars(const std::string& value, int count) {
    checkRange(static_cast<int>(value.size()) <= count,
               "Enter no more than " + std::to_string(count) + " characters.");
}

// ---- Help and wait cursor.

void WinHelp(unsigned context) { Driver::Instance().Help(context); }

// Wait cursors nest: each object adds one for its lifetime, and as copying is forbidden every
// increment has exactly one matching decrement.
WaitCursor::WaitCursor() { waitCursors++; }
WaitCursor::~WaitCursor() { waitCursors--; }
int WaitCursor::Depth() { return waitCursors.load(); }

} // namespace ui

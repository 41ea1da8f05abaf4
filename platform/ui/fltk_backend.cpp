// The real window, drawn with FLTK 1.3. Only the UI thread touches FLTK; other threads wake it.
#include "platform/ui/backend.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <array>
#include <cmath>
#include <map>

namespace ui {
namespace {

// FltkCanvas::text and fltkTextWidth both select this font and size, so a width measured before
// drawing fits the text painted later.
constexpr Fl_Font textFont = FL_HELVETICA;
constexpr Fl_Fontsize textSize = 12;
constexpr Fl_Fontsize controlTextSize = 12;

// Splits the packed colour into channels: rgb(30, 90, 200) is held as 0x00C85A1E and reaches FLTK
// as 30, 90, 200.
void setColor(Color c) {
    fl_color(static_cast<uchar>(redOf(c)), static_cast<uchar>(greenOf(c)), static_cast<uchar>(blueOf(c)));
}

class FltkCanvas : public Canvas {
public:
    void fill(const Rect &rect, Color color) override {
        setColor(color);
        // FLTK wants a width and height; as right and bottom are excluded, plain differences give
        // them: {10, 20, 30, 25} fills 20 x 5 pixels.
        fl_rectf(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    void line(Point from, Point to, Pen pen) override {
        setColor(pen.color);
        // Set after the colour, the order FLTK asks for. The style stays in force for later
        // drawing, so it is put back to the default below.
        fl_line_style(FL_SOLID, pen.width);
        fl_line(from.x, from.y, to.x, to.y);
        fl_line_style(0);
    }
    void text(int x, int y, std::string_view text, Color color, bool transparent) override {
        const std::string s(text);
        fl_font(textFont, textSize);
        // Opaque text gets a white box behind it, whatever the window's background colour is.
        if (!transparent) {
            setColor(rgb(255, 255, 255));
            fl_rectf(x, y, static_cast<int>(fl_width(s.c_str())), fl_height());
        }
        setColor(color);
        // FLTK places text by its baseline, while y is the top edge. With a height of 15 and a
        // descent of 3, text at y = 100 has its baseline at 112.
        fl_draw(s.c_str(), x, y + fl_height() - fl_descent());
    }
};

// A 12 x 12 box whose mark only the program sets: a click is reported, never toggled here.
class CheckBox : public Fl_Widget {
public:
    CheckBox(int id, const Rect &r) : Fl_Widget(r.left, r.top, r.right - r.left, r.bottom - r.top), id_(id) {}
    void draw() override {
        ControlState state;
        // The mark is read from the layer at each draw and not stored here, so a redraw is enough
        // to show a change; an unknown id draws unchecked.
        const bool checked = controlState(id_, state) && state.checked;
        fl_color(active_r() ? FL_WHITE : fl_rgb_color(240, 240, 240));
        fl_rectf(x(), y(), w(), h());
        fl_color(active_r() ? FL_BLACK : fl_rgb_color(160, 160, 160));
        fl_rect(x(), y(), w(), h());
        if (checked) {
            fl_line_style(FL_SOLID, 2);
            // Two strokes through three points: in a 12 x 12 box at 0, 0 they are (2, 6), (5, 9)
            // and (10, 2).
            fl_line(x() + 2, y() + h() / 2, x() + w() / 2 - 1, y() + h() - 3, x() + w() - 2, y() + 2);
            fl_line_style(0);
        }
    }
    int handle(int event) override {
        // Accepting the push makes FLTK send the matching release to this widget; without it no
        // click would be seen.
        if (event == FL_PUSH) return 1;
        if (event == FL_RELEASE) {
            // Letting go outside the box cancels the click.
            if (Fl::event_inside(this)) deliverCommand(id_);
            return 1;
        }
        return Fl_Widget::handle(event);
    }

private:
    int id_;
};

// A single-line box whose keys go through the control's key hook first.
class EditBox : public Fl_Input {
public:
    EditBox(int id, const Rect &r) : Fl_Input(r.left, r.top, r.right - r.left, r.bottom - r.top), id_(id) {
        box(FL_DOWN_BOX);
        textsize(controlTextSize);
        // The callback runs at each edit by the user, so the layer's copy of the text stays
        // current and other threads can read it without touching FLTK.
        when(FL_WHEN_CHANGED);
        callback([](Fl_Widget *w, void *) {
            auto *box = static_cast<EditBox *>(w);
            noteEditText(box->id_, box->value());
        });
    }
    int handle(int event) override {
        if (event == FL_KEYBOARD) {
            const int key = Fl::event_key();
            // Both Enter keys reach the hook as VK_RETURN. A handled key returns 1 and never gets
            // to Fl_Input.
            if (key == FL_Enter || key == FL_KP_Enter) return deliverKey(id_, VK_RETURN) ? 1 : Fl_Input::handle(event);
            // Only a key with exactly one byte of text is offered to the hook; arrows, with none,
            // and characters of several UTF-8 bytes go straight to Fl_Input. The cast keeps the
            // code within 0 to 255.
            if (Fl::event_length() == 1 && deliverKey(id_, static_cast<unsigned char>(Fl::event_text()[0]))) return 1;
        }
        return Fl_Input::handle(event);
    }

private:
    int id_;
};

// Paints in layers: background, then what the window procedure draws for WM_PAINT, then the
// controls on top. The procedure therefore runs inside FLTK's draw.
class MainWindow : public Fl_Double_Window {
public:
    MainWindow(int x, int y, int w, int h, Color background) : Fl_Double_Window(x, y, w, h), background_(background) {}
    void draw() override {
        setColor(background_);
        fl_rectf(0, 0, w(), h());
        FltkCanvas canvas;
        paintInto(canvas);
        draw_children();
    }

private:
    Color background_;
};

// A small aircraft seen from above, white on blue.
std::array<uchar, 32 * 32 * 3> iconPixels() {
    std::array<uchar, 32 * 32 * 3> pixels{};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool fuselage = x >= 14 && x <= 17 && y >= 3 && y <= 28;
            const bool wings = y >= 12 && y <= 15 && x >= 3 && x <= 28;
            const bool tail = y >= 24 && y <= 26 && x >= 10 && x <= 21;
            // Rows from the top, three bytes per pixel: x = 14, y = 3 starts at (3 * 32 + 14) * 3
            // = 330.
            uchar *p = &pixels[static_cast<std::size_t>((y * 32 + x) * 3)];
            const bool white = fuselage || wings || tail;
            p[0] = white ? 255 : 30;
            p[1] = white ? 255 : 90;
            p[2] = white ? 255 : 200;
        }
    return pixels;
}

// Owns at most one window at a time. The window in turn owns its control widgets, and widgets_
// only finds them by id.
class FltkBackend : public Backend {
public:
    ~FltkBackend() override { closeWindow(); }

    bool openWindow(std::string_view className, std::string_view title, int x, int y, int width, int height,
                    Color background) override {
        // Tries the display first because FLTK ends the program when it cannot open one; this way
        // createWindow can return null instead.
        if (Display *display = XOpenDisplay(nullptr))
            XCloseDisplay(display);
        else
            return false;
        Fl::lock(); // lets other threads wake the loop with Fl::awake
        className_ = className;
        // FLTK sizes the client area; the caller gives the outer size, as Windows does.
        const int clientWidth = width - 2 * windowFrameWidth;
        // The inverse of windowRect: an outer size of 800 x 600 gives a client area of 784 x 560,
        // since the height loses the caption and only one frame.
        const int clientHeight = height - windowCaptionHeight - windowFrameWidth;
        window_ = new MainWindow(x, y, clientWidth, clientHeight, background);
        window_->copy_label(std::string(title).c_str());
        window_->xclass(className_.c_str());
        // Equal minimum and maximum sizes keep the user from resizing the window.
        window_->size_range(clientWidth, clientHeight, clientWidth, clientHeight);
        window_->icon(&icon_);
        // Replaces FLTK's default of hiding the window: a close request only becomes WM_CLOSE, and
        // the window procedure decides what follows.
        window_->callback([](Fl_Widget *, void *) {
            if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
                return; // FLTK closes on Escape; the program's window does not
            deliverClose();
        });
        // A new group collects every widget created after it; ending that leaves addControl to add
        // the controls itself.
        window_->end();
        return true;
    }
    void showWindow() override {
        if (!window_) return;
        window_->show();
        // The X window exists only after show(), so a wish recorded earlier by setTopmost is
        // carried out here.
        if (topmost_) applyTopmost();
    }
    // Asks the window manager for the "above" state (EWMH); a window not shown yet gets it when shown.
    void setTopmost(bool topmost) override {
        topmost_ = topmost;
        if (window_ && window_->shown()) applyTopmost();
    }
    void closeWindow() override {
        if (!window_) return;
        window_->hide();
        // Deletes the control widgets too, so the pointers in widgets_ must be dropped with it.
        delete window_;
        window_ = nullptr;
        widgets_.clear();
        // Sends the hiding to the display now, as no event loop may run after this.
        Fl::flush();
    }
    Rect windowRect() override {
        if (!window_) return {};
        // Shown but not visible is how FLTK reports an iconised window; it gets the off-screen
        // place Windows uses, 160 x 28 pixels at -32000.
        if (window_->shown() && !window_->visible()) return {-32000, -32000, -32000 + 160, -32000 + 28};
        return {window_->x(), window_->y(), window_->x() + window_->w() + 2 * windowFrameWidth,
                window_->y() + window_->h() + windowCaptionHeight + windowFrameWidth};
    }
    void addControl(const ControlState &control) override {
        if (!window_) return;
        const Rect &r = control.rect;
        Fl_Widget *widget = nullptr;
        switch (control.kind) {
        case ControlKind::checkBox:
            widget = new CheckBox(control.id, r);
            break;
        case ControlKind::pushButton: {
            auto *button = new Fl_Button(r.left, r.top, r.right - r.left, r.bottom - r.top);
            button->labelsize(controlTextSize);
            // The id travels inside the callback's pointer argument, widened through intptr_t so
            // that it survives the trip.
            button->callback(
                [](Fl_Widget *, void *id) { deliverCommand(static_cast<int>(reinterpret_cast<std::intptr_t>(id))); },
                reinterpret_cast<void *>(static_cast<std::intptr_t>(control.id)));
            widget = button;
            break;
        }
        case ControlKind::edit:
            widget = new EditBox(control.id, r);
            break;
        }
        window_->add(widget);
        // Must come before updateControl, which looks the widget up here and would otherwise skip
        // the first text and enabled state.
        widgets_[control.id] = widget;
        updateControl(control);
    }
    void updateControl(const ControlState &control) override {
        auto it = widgets_.find(control.id);
        if (it == widgets_.end()) return;
        Fl_Widget *widget = it->second;
        if (control.enabled)
            widget->activate();
        else
            widget->deactivate();
        if (control.kind == ControlKind::edit) {
            auto *box = static_cast<Fl_Input *>(widget);
            // Setting a value moves the cursor, so an unchanged text is left alone, for instance
            // when only the enabled state changed.
            if (control.text != box->value()) box->value(control.text.c_str());
        } else if (control.kind == ControlKind::pushButton) {
            // The label is copied because the caller's ControlState may be a short-lived local.
            widget->copy_label(control.text.c_str());
        }
        widget->redraw();
    }
    // Ignores the rectangle and marks the whole window; the drawing happens in paintNow or the
    // next wait.
    void invalidate(const Rect &) override {
        if (window_) window_->redraw();
    }
    void paintNow() override { Fl::flush(); }
    void waitForEvents() override { Fl::wait(); }
    // Fl::awake may be called from any thread and makes a blocked Fl::wait return.
    void wake() override { Fl::awake(); }

private:
    // Needs a shown window, because fl_xid has no X window before that. The request goes to the
    // root window, where the window manager listens, since it owns the state of mapped windows.
    void applyTopmost() {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = fl_xid(window_);
        event.xclient.message_type = XInternAtom(fl_display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = topmost_ ? 1 : 0; // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
        event.xclient.data.l[1] = static_cast<long>(XInternAtom(fl_display, "_NET_WM_STATE_ABOVE", False));
        event.xclient.data.l[3] = 1; // a normal application asks
        XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        // Without the flush the request could sit in Xlib's buffer until later traffic.
        XFlush(fl_display);
    }

    // Kept even while no window is shown, for showWindow to apply.
    bool topmost_ = false;
    // Must stay declared before icon_, which points into this array without copying it.
    std::array<uchar, 32 * 32 * 3> pixels_ = iconPixels();
    Fl_RGB_Image icon_{pixels_.data(), 32, 32, 3};
    std::string className_;
    MainWindow *window_ = nullptr;
    std::map<int, Fl_Widget *> widgets_;
};

} // namespace

std::unique_ptr<Backend> makeFltkBackend() {
    return std::make_unique<FltkBackend>();
}

// Works before any window exists, as it opens the display itself. Rounds up so that the text fits:
// 41.2 pixels give 42.
int fltkTextWidth(std::string_view text) {
    fl_open_display();
    fl_font(textFont, textSize);
    return static_cast<int>(std::ceil(fl_width(std::string(text).c_str())));
}

} // namespace ui

#include "platform/vcl/qt/QtWidgetset.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextDocument>
#include <optional>
#include <set>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Utf8.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/UserInput.h"
#include "platform/vcl/Widgetset.h"

namespace vcl::qt {

namespace {

// UTF-8 and Qt's UTF-16, one code point at a time and nothing else: no byte order mark is taken
// away or added, so that a text the user leaves alone comes back as it went.
QString ToQ(std::string_view utf8) {
    std::u16string units;
    units.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const long c = rtl::DecodeUtf8(utf8, i);
        rtl::AppendUtf16(c < 0 ? 0xFFFD : c, units);
    }
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}
std::string FromQ(const QString& text) {
    std::string utf8;
    utf8.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t unit = text.at(i).unicode();
        long c = static_cast<long>(unit);
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = static_cast<long>(QChar::surrogateToUcs4(text.at(i), text.at(i + 1)));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            c = 0xFFFD;  // half a pair is no character
        }
        rtl::EncodeUtf8(c, utf8);
    }
    return utf8;
}

// 8-bit text of the program (captions, messages, paths) as the display shows it.
QString ForDisplay(std::string_view bytes) {
    return ToQ(rtl::DisplayText(bytes));
}

// Line breaks: CR LF in the controls, LF in Qt's text widgets.
QString ToQText(const std::string& text) {
    QString q = ToQ(text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return q;
}
// A text document's characters as they stand: its blocks end in paragraph separators, and no
// other character is changed (a no-break space stays one).
std::string FromQDocument(const QTextDocument& document) {
    QString q = document.toRawText();
    q.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    q.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return FromQ(q);
}

// The role of the application's palette that a system colour stands for; fallback for others.
QPalette::ColorRole RoleOf(TColor color, QPalette::ColorRole fallback) {
    switch (color) {
        case clBtnFace:
            return QPalette::Window;
        case clWindow:
            return QPalette::Base;
        case clWindowText:
            return QPalette::WindowText;
        case clInfoBk:
            return QPalette::ToolTipBase;
        case clInactiveCaptionText:
            // In the classic scheme the same light grey as the button face; the theme has no role
            // of its own for it.
            return QPalette::Window;
        default:
            return fallback;
    }
}

// The text role that a theme pairs with a background role.
QPalette::ColorRole TextRoleOn(QPalette::ColorRole background) {
    switch (background) {
        case QPalette::Base:
        case QPalette::AlternateBase:
            return QPalette::Text;
        case QPalette::ToolTipBase:
            return QPalette::ToolTipText;
        case QPalette::Button:
            return QPalette::ButtonText;
        default:
            return QPalette::WindowText;
    }
}

QColor ToQColor(TColor color, const QPalette& palette, QPalette::ColorGroup group) {
    if ((color & clSystemColor) == 0) {
        const auto rgb = static_cast<std::uint32_t>(color);
        return {static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF)};
    }
    return palette.color(group, RoleOf(color, QPalette::Window));
}

// The font in which a push button of its present size shows caption whole, with the style's margin
// to spare: font itself, or, where the system's font is wider than the one the window was laid out
// for, the same font condensed just enough (down to half its width at most).
QFont FitCaption(const QPushButton& button, QFont font, const QString& caption) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = caption;
    const QStyle& style = *button.style();
    const int room = style.subElementRect(QStyle::SE_PushButtonContents, &option, &button).width() -
                     style.pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
    for (int stretch = 100; stretch > 50; stretch -= 2) {
        font.setStretch(stretch == 100 ? QFont::AnyStretch : stretch);
        if (QFontMetrics(font).horizontalAdvance(caption) <= room) {
            break;
        }
    }
    return font;
}

// Calls the setter only when the getter does not already answer value.
template <typename Widget, typename Getter, typename Setter, typename Value>
void SetIfChanged(Widget& widget, Getter get, Setter set, const Value& value) {
    if ((widget.*get)() != value) {
        (widget.*set)(value);
    }
}

QFont ToQFont(const TFont& font) {
    QFont q;
    if (font.Name() == "MS Sans Serif" || font.Name() == "Tahoma") {
        q = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    } else if (font.Name() == "Courier New" || font.Name() == "Courier" ||
               font.Pitch() == TFontPitch::fpFixed) {
        q = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    } else {
        q.setFamily(ToQ(font.Name()));
    }
    q.setPixelSize(std::max(std::abs(font.Height()), 1));
    q.setBold((font.Style() & fsBold) != 0);
    q.setItalic((font.Style() & fsItalic) != 0);
    q.setUnderline((font.Style() & fsUnderline) != 0);
    q.setStrikeOut((font.Style() & fsStrikeOut) != 0);
    return q;
}

Qt::Alignment ToQAlignment(TAlignment alignment) {
    switch (alignment) {
        case TAlignment::taRightJustify:
            return Qt::AlignRight | Qt::AlignTop;
        case TAlignment::taCenter:
            return Qt::AlignHCenter | Qt::AlignTop;
        case TAlignment::taLeftJustify:
            break;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

TModalResult FromQButton(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok:
            return mrOk;
        case QMessageBox::Yes:
            return mrYes;
        case QMessageBox::No:
            return mrNo;
        case QMessageBox::Abort:
            return mrAbort;
        case QMessageBox::Retry:
            return mrRetry;
        case QMessageBox::Ignore:
            return mrIgnore;
        default:
            return mrCancel;
    }
}

// "Text|*.a;*.b|Other|*.*" as Qt's "Text (*.a *.b);;Other (*.*)".
QStringList ToQFilters(const std::string& filter) {
    QStringList parts = ToQ(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString description = parts[i];
        if (!description.contains(QLatin1Char('(') + patterns + QLatin1Char(')'))) {
            description += QStringLiteral(" (") + patterns + QLatin1Char(')');
        }
        filters << description;
    }
    return filters;
}

// An icon file's images (PNG ones; the others are left out) as one icon of several sizes.
QIcon IconFromIconFile(std::string_view bytes) {
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8U;
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16U; };
    QIcon icon;
    if (bytes.size() < 6 || u16(0) != 0 || u16(2) != 1) {
        return icon;
    }
    const std::size_t count = u16(4);
    for (std::size_t i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
        const std::size_t entry = 6 + 16 * i;
        const std::size_t size = u32(entry + 8);
        const std::size_t offset = u32(entry + 12);
        QPixmap image;
        if (offset <= bytes.size() && size <= bytes.size() - offset &&
            image.loadFromData(reinterpret_cast<const uchar*>(bytes.data() + offset), static_cast<uint>(size),
                               "PNG")) {
            icon.addPixmap(image);
        }
    }
    return icon;
}

class QtPeer;

// The peers alive, so that a session that ends can take their widgets down first.
struct Registry {
    std::set<QtPeer*> peers;
};

Registry& Peers() {
    static Registry registry;
    return registry;
}

// Where a widget says which control it shows.
constexpr const char* kControlProperty = "vclControl";

TControl* ControlOf(QWidget* widget) {
    for (; widget != nullptr; widget = widget->parentWidget()) {
        const QVariant value = widget->property(kControlProperty);
        if (value.isValid()) {
            return reinterpret_cast<TControl*>(value.value<quintptr>());
        }
    }
    return nullptr;
}

class FormWidget : public QWidget {
  public:
    explicit FormWidget(TForm& form) : QWidget(nullptr, Qt::Window), form_(form) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        // The window logic decides, later, in the message loop.
        event->ignore();
        PostCloseBox(form_);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (event->spontaneous()) {
            PostResize(form_, event->size().width() + (form_.Width() - form_.ClientWidth()),
                       event->size().height() + (form_.Height() - form_.ClientHeight()));
        }
    }

  private:
    TForm& form_;
};

class PanelWidget : public QFrame {
  public:
    explicit PanelWidget(QWidget* parent) : QFrame(parent) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(1);
    }
    void SetCaption(const QString& caption) {
        if (caption != caption_) {
            caption_ = caption;
            update();
        }
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        if (caption_.isEmpty()) {
            return;
        }
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter, caption_);
    }

  private:
    QString caption_;
};

// How a control's background is painted.
enum class Fill {
    Parent,  // not at all: the parent shows through (labels, buttons, bars)
    Window,  // in the control's colour, filled by the widget (forms, panels)
    Field,   // in the control's colour, as the base of a text field
};

// A control's peer on Qt: the widget it made and what every control shows (bounds, enabled, font,
// colours). Each kind of control has a peer class of its own, chosen once when the peer is made
// (MakePeer): it creates the kind's widget and syncs the kind's properties.
//
// Every setter runs only when the widget does not already hold the value: a sync runs whenever the
// message loop waits, and a setter that changes nothing still costs a relayout, a repaint or, for a
// window's flags, an unmap and map on the display, which wakes the loop again.
class QtPeer : public TControlPeer {
  public:
    ~QtPeer() override {
        Peers().peers.erase(this);
        Detach();
    }
    QtPeer(const QtPeer&) = delete;
    QtPeer& operator=(const QtPeer&) = delete;

    [[nodiscard]] QWidget* Widget() const { return widget_.data(); }
    // A form's peer, which the message loop syncs with everything the form holds.
    [[nodiscard]] virtual bool IsForm() const { return false; }

    // Makes the widget, inside the parent control's; once, as the peer is made.
    void Realise() {
        QWidget* parent = control_.Parent() != nullptr ? WidgetOf(*control_.Parent()) : nullptr;
        widget_ = Create(parent);
        widget_->setProperty(kControlProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&control_)));
        Peers().peers.insert(this);
    }

    // Takes the widget down; the peer stays inert.
    void Detach() { delete widget_.data(); }

    void Sync() final {
        if (widget_.isNull()) {
            return;
        }
        syncing_ = true;
        SyncSelf();
        syncing_ = false;
    }

    void Repaint() override {
        Sync();
        if (!widget_.isNull() && widget_->isVisible()) {
            widget_->repaint();
        }
    }

  protected:
    explicit QtPeer(TControl& control) : control_(control) {}

    // The kind's widget, with parent (null for a window).
    [[nodiscard]] virtual QWidget* Create(QWidget* parent) = 0;
    // Brings the live widget up to date with the control, and the children with theirs.
    virtual void SyncSelf() = 0;

    // While a sync runs: the widget's signals then come from the sync, not from the user.
    [[nodiscard]] bool Syncing() const { return syncing_; }

    // What most controls show: bounds, enabled, their own font, colours.
    void SyncControl(Fill fill) {
        SyncBounds();
        SyncEnabled();
        if (!control_.ParentFont) {
            SyncFont(ToQFont(control_.Font));
        }
        SyncColours(fill);
    }

    // Where the control sits inside its parent, and whether it shows.
    void SyncBounds() {
        QWidget& w = *widget_;
        const QRect bounds(control_.Left(), control_.Top(), control_.Width(), control_.Height());
        if (w.geometry() != bounds) {
            w.setGeometry(bounds);
        }
        // Qt's own test: a widget never shown or hidden explicitly follows its parent.
        if (!w.testAttribute(Qt::WA_WState_ExplicitShowHide) || w.isHidden() == control_.Visible()) {
            w.setVisible(control_.Visible());
        }
    }

    void SyncEnabled() {
        // Disabled by its own setting, whatever its parent's.
        if (widget_->testAttribute(Qt::WA_ForceDisabled) == control_.Enabled) {
            widget_->setEnabled(control_.Enabled);
        }
    }

    // The control's font, or its parent widget's where it takes the parent's.
    [[nodiscard]] QFont ControlFont() const {
        return control_.ParentFont && widget_->parentWidget() != nullptr ? widget_->parentWidget()->font()
                                                                         : ToQFont(control_.Font);
    }

    void SyncFont(const QFont& font) { SetIfChanged(*widget_, &QWidget::font, &QWidget::setFont, font); }

    // The control's colours on the widget's palette. A system colour stands for a role of the
    // application's palette, so the windows follow the desktop's theme, light or dark; the system
    // text colour is the text role that belongs with the background it is drawn on.
    void SyncColours(Fill fill) {
        QWidget& w = *widget_;
        const QPalette& theme = QApplication::palette();
        const QPalette::ColorRole role = fill == Fill::Field ? QPalette::Base : QPalette::Window;
        const QPalette::ColorRole background = fill != Fill::Parent ? RoleOf(control_.Color, role) : role;
        QPalette palette = w.palette();
        // Each colour group of its own, so that disabled text stays greyed as the theme has it.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            if (fill != Fill::Parent) {
                palette.setColor(group, role, ToQColor(control_.Color, theme, group));
            }
            const QColor text = control_.Font.Color() == clWindowText
                                    ? theme.color(group, TextRoleOn(background))
                                    : ToQColor(control_.Font.Color(), theme, group);
            palette.setColor(group, QPalette::WindowText, text);
            palette.setColor(group, QPalette::Text, text);
        }
        if (w.palette() != palette) {
            w.setPalette(palette);
        }
        if (fill == Fill::Window && !w.autoFillBackground()) {
            w.setAutoFillBackground(true);
        }
    }

    static void SyncChildren(const TWinControl& container) {
        for (int i = 0; i < container.ControlCount(); ++i) {
            if (TControlPeer* peer = container.Controls(i)->Peer()) {
                peer->Sync();
            }
        }
    }

  private:
    TControl& control_;
    QPointer<QWidget> widget_;
    bool syncing_ = false;
};

// A kind's peer: its control and its widget as the types they are.
template <typename Control, typename View>
class KindPeer : public QtPeer {
  public:
    explicit KindPeer(Control& control) : QtPeer(control), source_(control) {}

  protected:
    [[nodiscard]] Control& Source() const { return source_; }
    [[nodiscard]] View& Shown() const { return static_cast<View&>(*Widget()); }

  private:
    Control& source_;
};

// A control of no kind of its own: a plain widget with its bounds, font and colours.
class ControlPeer : public QtPeer {
  public:
    ControlPeer(TControl& control, Fill fill, const TWinControl* container)
        : QtPeer(control), fill_(fill), container_(container) {}

  private:
    QWidget* Create(QWidget* parent) override { return new QWidget(parent); }
    void SyncSelf() override {
        SyncControl(fill_);
        if (container_ != nullptr) {
            SyncChildren(*container_);
        }
    }

    Fill fill_;
    const TWinControl* container_;
};

class FormPeer : public KindPeer<TForm, FormWidget> {
  public:
    using KindPeer::KindPeer;
    [[nodiscard]] bool IsForm() const override { return true; }

  private:
    QWidget* Create(QWidget* /*parent*/) override { return new FormWidget(Source()); }

    void SyncSelf() override {
        // A window: where it is and whether it shows is the window's state, synced last.
        SyncEnabled();
        SyncFont(ControlFont());
        SyncColours(Fill::Window);
        SetIfChanged(Shown(), &QWidget::windowTitle, &QWidget::setWindowTitle, ForDisplay(Source().Caption));
        SyncChildren(Source());
        SyncWindowState();
    }

    void SyncWindowState() {
        TForm& form = Source();
        QWidget& w = Shown();
        Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (form.BorderIcons.contains(TBorderIcon::biSystemMenu)) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        }
        if (form.BorderIcons.contains(TBorderIcon::biMinimize)) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
        if (form.BorderIcons.contains(TBorderIcon::biMaximize)) {
            flags |= Qt::WindowMaximizeButtonHint;
        }
        if (form.FormStyle == TFormStyle::fsStayOnTop) {
            flags |= Qt::WindowStaysOnTopHint;
        }
        // Qt adds hints of its own to the flags it is given (a system menu for minimise and
        // maximise buttons, for one), so what it reports back never equals what was asked for:
        // the flags last set are the ones compared. Setting them hides the window; it is shown
        // again below.
        if (flags != windowFlags_) {
            windowFlags_ = flags;
            w.setWindowFlags(flags);
        }
        const int frameX = form.Width() - form.ClientWidth();
        const int frameY = form.Height() - form.ClientHeight();
        const QSize minimum(std::max(form.Constraints.MinWidth - frameX, 0),
                            std::max(form.Constraints.MinHeight - frameY, 0));
        SetIfChanged(w, &QWidget::minimumSize, qOverload<const QSize&>(&QWidget::setMinimumSize), minimum);
        // Where the form asked to be and how large, once per change of its own: the window manager
        // may place the window elsewhere (and the user may move it), which is not to be undone.
        const QPoint place(form.Left(), form.Top());
        if (place != placed_) {
            placed_ = place;
            if (w.pos() != place) {
                w.move(place);
            }
        }
        const QSize size(form.ClientWidth(), form.ClientHeight());
        if (size != sized_) {
            sized_ = size;
            if (w.size() != size) {
                w.resize(size);
            }
        }
        if (form.Visible() && !w.isVisible()) {
            const Qt::WindowModality modality = form.Modal() ? Qt::ApplicationModal : Qt::NonModal;
            SetIfChanged(w, &QWidget::windowModality, &QWidget::setWindowModality, modality);
            w.show();
            // The offscreen platform has no stacking to change and says so on every call.
            if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
                w.raise();
            }
            w.activateWindow();
            focused_ = nullptr;
        } else if (!form.Visible() && w.isVisible()) {
            w.hide();
        }
        // The focus goes to the active control when the window shows and whenever the form names
        // another one; in between it stays where the user put it.
        if (form.Visible() && form.ActiveControl != focused_) {
            focused_ = form.ActiveControl;
            if (QWidget* focus = focused_ != nullptr ? WidgetOf(*focused_) : nullptr; focus != nullptr) {
                focus->setFocus();
            }
        }
    }

    std::optional<Qt::WindowFlags> windowFlags_;
    std::optional<QPoint> placed_;
    std::optional<QSize> sized_;
    const TControl* focused_ = nullptr;
};

class PanelPeer : public KindPeer<TPanel, PanelWidget> {
  public:
    using KindPeer::KindPeer;

  private:
    QWidget* Create(QWidget* parent) override { return new PanelWidget(parent); }

    void SyncSelf() override {
        SyncControl(Fill::Window);
        Shown().SetCaption(ForDisplay(Source().Caption));
        SyncChildren(Source());
    }
};

class ButtonPeer : public KindPeer<TButton, QPushButton> {
  public:
    using KindPeer::KindPeer;

  private:
    QWidget* Create(QWidget* parent) override {
        auto* widget = new QPushButton(parent);
        widget->setAutoDefault(false);
        QObject::connect(widget, &QPushButton::clicked, [&button = Source()] { PostClick(button); });
        return widget;
    }

    void SyncSelf() override {
        const QString caption = ForDisplay(Source().Caption);
        SyncBounds();
        SyncEnabled();
        // Always a font of its own: the caption's font fitted to the button's size.
        SyncFont(FitCaption(Shown(), ControlFont(), caption));
        SyncColours(Fill::Parent);
        SetIfChanged(Shown(), &QPushButton::text, &QPushButton::setText, caption);
        SyncChildren(Source());
    }
};

class LabelPeer : public KindPeer<TLabel, QLabel> {
  public:
    using KindPeer::KindPeer;

  private:
    QWidget* Create(QWidget* parent) override { return new QLabel(parent); }

    void SyncSelf() override {
        SyncControl(Fill::Parent);
        SetIfChanged(Shown(), &QLabel::text, &QLabel::setText, ForDisplay(Source().Caption));
        SetIfChanged(Shown(), &QLabel::alignment, &QLabel::setAlignment, ToQAlignment(Source().Alignment));
    }
};

// What the text controls share: the user's edits, which go to the control as messages.
template <typename Control, typename View>
class TextPeer : public KindPeer<Control, View> {
  public:
    using KindPeer<Control, View>::KindPeer;
    // The widget goes first: its signals reach the members below.
    ~TextPeer() override { this->Detach(); }
    TextPeer(const TextPeer&) = delete;
    TextPeer& operator=(const TextPeer&) = delete;

  protected:
    // The user's edit as a message, counted until it has been handled: meanwhile the control holds
    // an older text than the widget, which must not be written back over what the user typed.
    void PostUserEdit(std::string text) {
        pushedText_ = std::move(text);
        ++pendingEdits_;
        PostEdit(this->Source(), pushedText_);
        Application().Post(&this->Source(), [this] { --pendingEdits_; });
    }

    // The text last given to the widget or taken from it.
    std::string pushedText_;
    int pendingEdits_ = 0;
};

class MemoPeer : public TextPeer<TMemo, QPlainTextEdit> {
  public:
    using TextPeer::TextPeer;

  private:
    QWidget* Create(QWidget* parent) override {
        auto* widget = new QPlainTextEdit(parent);
        QObject::connect(widget, &QPlainTextEdit::textChanged, [this, widget] {
            if (!Syncing()) {
                PostUserEdit(FromQDocument(*widget->document()));
            }
        });
        return widget;
    }

    void SyncSelf() override {
        SyncControl(Fill::Field);
        TMemo& source = Source();
        QPlainTextEdit& memo = Shown();
        const std::string text = source.DisplayText();
        if (pendingEdits_ == 0 && text != pushedText_) {
            // Where the user's edit was not taken, the caret stays about where the user left it.
            const int caret = memo.textCursor().position();
            memo.setPlainText(ToQText(text));
            QTextCursor cursor = memo.textCursor();
            cursor.setPosition(std::clamp(caret, 0, static_cast<int>(memo.document()->characterCount() - 1)));
            memo.setTextCursor(cursor);
            pushedText_ = text;
        }
        SetIfChanged(memo, &QPlainTextEdit::isReadOnly, &QPlainTextEdit::setReadOnly, source.ReadOnly);
        SetIfChanged(memo, &QPlainTextEdit::lineWrapMode, &QPlainTextEdit::setLineWrapMode,
                     source.WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        const bool vertical =
            source.ScrollBars == TScrollStyle::ssVertical || source.ScrollBars == TScrollStyle::ssBoth;
        const bool horizontal =
            source.ScrollBars == TScrollStyle::ssHorizontal || source.ScrollBars == TScrollStyle::ssBoth;
        SetIfChanged(memo, &QPlainTextEdit::verticalScrollBarPolicy,
                     &QPlainTextEdit::setVerticalScrollBarPolicy,
                     vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        SetIfChanged(memo, &QPlainTextEdit::horizontalScrollBarPolicy,
                     &QPlainTextEdit::setHorizontalScrollBarPolicy,
                     horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        if (source.ScrollRequests() != scrolls_) {
            scrolls_ = source.ScrollRequests();
            QTextCursor cursor = memo.textCursor();
            cursor.setPosition(
                std::clamp(source.SelStart, 0, static_cast<int>(memo.document()->characterCount() - 1)));
            memo.setTextCursor(cursor);
            memo.ensureCursorVisible();
        }
        SyncChildren(source);
    }

    unsigned scrolls_ = 0;
};

class EditPeer : public TextPeer<TEdit, QLineEdit> {
  public:
    using TextPeer::TextPeer;

  private:
    QWidget* Create(QWidget* parent) override {
        auto* widget = new QLineEdit(parent);
        QObject::connect(widget, &QLineEdit::textEdited,
                         [this](const QString& text) { PostUserEdit(FromQ(text)); });
        return widget;
    }

    void SyncSelf() override {
        SyncControl(Fill::Field);
        TEdit& source = Source();
        QLineEdit& line = Shown();
        const std::string text = source.DisplayText();
        // Qt would cut a longer text to the limit; the limit holds for typing only.
        const int limit = source.MaxLength > 0 ? source.MaxLength : 32767;
        SetIfChanged(line, &QLineEdit::maxLength, &QLineEdit::setMaxLength,
                     std::max<int>(limit, static_cast<int>(ToQ(text).size())));
        if (pendingEdits_ == 0 && (text != pushedText_ || FromQ(line.text()) != text)) {
            line.setText(ToQ(text));
            pushedText_ = text;
        }
        SetIfChanged(line, &QLineEdit::isReadOnly, &QLineEdit::setReadOnly, source.ReadOnly);
        SyncChildren(source);
    }
};

class ProgressBarPeer : public KindPeer<TProgressBar, QProgressBar> {
  public:
    using KindPeer::KindPeer;

  private:
    QWidget* Create(QWidget* parent) override {
        auto* widget = new QProgressBar(parent);
        widget->setTextVisible(false);
        return widget;
    }

    void SyncSelf() override {
        SyncControl(Fill::Parent);
        const TProgressBar& source = Source();
        QProgressBar& bar = Shown();
        // An empty range would make Qt's bar a busy indicator; the control shows it empty.
        const bool range = source.Max > source.Min;
        const int min = range ? source.Min : 0;
        const int max = range ? source.Max : 1;
        if (bar.minimum() != min || bar.maximum() != max) {
            bar.setRange(min, max);
        }
        SetIfChanged(bar, &QProgressBar::value, &QProgressBar::setValue, range ? source.Position() : 0);
        SyncChildren(source);
    }
};

// The peer of control's kind, with its widget made: the one place that asks what a control is.
std::unique_ptr<QtPeer> MakePeer(TControl& control) {
    std::unique_ptr<QtPeer> peer;
    if (auto* form = dynamic_cast<TForm*>(&control)) {
        peer = std::make_unique<FormPeer>(*form);
    } else if (auto* panel = dynamic_cast<TPanel*>(&control)) {
        peer = std::make_unique<PanelPeer>(*panel);
    } else if (auto* button = dynamic_cast<TButton*>(&control)) {
        peer = std::make_unique<ButtonPeer>(*button);
    } else if (auto* label = dynamic_cast<TLabel*>(&control)) {
        peer = std::make_unique<LabelPeer>(*label);
    } else if (auto* memo = dynamic_cast<TMemo*>(&control)) {
        peer = std::make_unique<MemoPeer>(*memo);
    } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
        peer = std::make_unique<EditPeer>(*edit);
    } else if (auto* bar = dynamic_cast<TProgressBar*>(&control)) {
        peer = std::make_unique<ProgressBarPeer>(*bar);
    } else {
        // Another text control still has a text field's colours.
        const bool field = dynamic_cast<TCustomEdit*>(&control) != nullptr;
        peer = std::make_unique<ControlPeer>(control, field ? Fill::Field : Fill::Parent,
                                             dynamic_cast<TWinControl*>(&control));
    }
    peer->Realise();
    return peer;
}

TKey ToKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Tab:
            return VK_TAB;
        case Qt::Key_Backspace:
            return VK_BACK;
        default:
            break;
    }
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) ||
        qtKey == Qt::Key_Space) {
        return static_cast<TKey>(qtKey);
    }
    return 0;
}

// Turns key presses on our widgets into key messages; the widgets still see the key themselves.
//
// One press is one message. A key that the focused widget leaves alone (Escape in a text field)
// travels on to its parents, and the application's filter sees each of them with the same event:
// only the first is posted. Were the others posted too, the window that the first one closed would
// find them still queued when it is next shown, and close again at once.
class KeyFilter : public QObject {
  public:
    explicit KeyFilter(QObject* parent) : QObject(parent) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusIn ||
            event->type() == QEvent::FocusOut) {
            // The press posted last has been delivered.
            posted_ = nullptr;
            return false;
        }
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (event == posted_ && !postedTo_.isNull() && widget != postedTo_ &&
            widget->isAncestorOf(postedTo_)) {
            return false;  // the same press on its way up
        }
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const TKey key = ToKey(keyEvent->key());
        auto* target = dynamic_cast<TWinControl*>(ControlOf(widget));
        if (key == 0 || target == nullptr || keyEvent->isAutoRepeat()) {
            return false;
        }
        TShiftState shift;
        if (keyEvent->modifiers() & Qt::ShiftModifier) {
            shift.insert(TShiftStateItem::ssShift);
        }
        if (keyEvent->modifiers() & Qt::ControlModifier) {
            shift.insert(TShiftStateItem::ssCtrl);
        }
        if (keyEvent->modifiers() & Qt::AltModifier) {
            shift.insert(TShiftStateItem::ssAlt);
        }
        PostKeyDown(*target, key, shift);
        posted_ = event;
        postedTo_ = widget;
        return false;
    }

  private:
    // The press posted last, until it has been delivered, and the widget it was posted for; the
    // event is compared, never dereferenced.
    const QEvent* posted_ = nullptr;
    QPointer<QWidget> postedTo_;
};

class QtWidgetset : public Widgetset {
  public:
    bool ExecuteFileDialog(const TOpenDialog& dialog, std::string& chosen) override {
        QFileDialog box(ActiveWindow(), ToQ(dialog.Title), ToQ(dialog.InitialDir));
        const QStringList filters = ToQFilters(dialog.Filter);
        if (!filters.isEmpty()) {
            box.setNameFilters(filters);
        }
        QString suffix = ToQ(dialog.DefaultExt);
        while (suffix.startsWith(QLatin1Char('*')) || suffix.startsWith(QLatin1Char('.'))) {
            suffix.remove(0, 1);
        }
        box.setDefaultSuffix(suffix);
        const bool save = dialog.Kind() == TFileDialogKind::Save;
        box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        box.setFileMode(save || !dialog.Options.contains(TOpenOption::ofFileMustExist)
                            ? QFileDialog::AnyFile
                            : QFileDialog::ExistingFile);
        box.setOption(QFileDialog::DontConfirmOverwrite,
                      !dialog.Options.contains(TOpenOption::ofOverwritePrompt));
        if (!dialog.FileName.empty()) {
            box.selectFile(ToQ(dialog.FileName));
        }
        if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) {
            return false;
        }
        chosen = FromQ(box.selectedFiles().front());
        return true;
    }

    bool SelectDirectory(const std::string& caption, const std::string& root,
                         std::string& directory) override {
        const QString start = ToQ(directory.empty() ? root : directory);
        const QString picked = QFileDialog::getExistingDirectory(ActiveWindow(), ToQ(caption), start);
        if (picked.isEmpty()) {
            return false;
        }
        directory = FromQ(picked);
        return true;
    }

    TModalResult ShowMessageBox(const TMessageBoxRequest& request) override {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (request.type) {
            case TMsgDlgType::mtWarning:
                icon = QMessageBox::Warning;
                break;
            case TMsgDlgType::mtError:
                icon = QMessageBox::Critical;
                break;
            case TMsgDlgType::mtInformation:
                icon = QMessageBox::Information;
                break;
            case TMsgDlgType::mtConfirmation:
                icon = QMessageBox::Question;
                break;
            case TMsgDlgType::mtCustom:
                break;
        }
        QMessageBox::StandardButtons buttons;
        for (TMsgDlgBtn button : request.buttons) {
            switch (button) {
                case TMsgDlgBtn::mbYes:
                    buttons |= QMessageBox::Yes;
                    break;
                case TMsgDlgBtn::mbNo:
                    buttons |= QMessageBox::No;
                    break;
                case TMsgDlgBtn::mbOK:
                    buttons |= QMessageBox::Ok;
                    break;
                case TMsgDlgBtn::mbCancel:
                    buttons |= QMessageBox::Cancel;
                    break;
                case TMsgDlgBtn::mbAbort:
                    buttons |= QMessageBox::Abort;
                    break;
                case TMsgDlgBtn::mbRetry:
                    buttons |= QMessageBox::Retry;
                    break;
                case TMsgDlgBtn::mbIgnore:
                    buttons |= QMessageBox::Ignore;
                    break;
            }
        }
        QWidget* owner = ActiveWindow();
        QMessageBox box(icon, ForDisplay(request.caption), ForDisplay(request.text), buttons, owner);
        // Modal to the window it speaks for, in front of it, not to whatever else is open.
        if (owner != nullptr) {
            box.setWindowModality(Qt::WindowModal);
        }
        (void)box.exec();
        QAbstractButton* clicked = box.clickedButton();
        return clicked == nullptr ? mrCancel : FromQButton(box.standardButton(clicked));
    }

    std::unique_ptr<TControlPeer> CreatePeer(TControl& control) override { return MakePeer(control); }

    void ProcessEvents() override {
        SyncForms();
        QApplication::sendPostedEvents();
        QApplication::processEvents(QEventLoop::AllEvents);
    }

    bool WaitForUserAction() override {
        SyncForms();
        QApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        return true;
    }

    TRect ScreenRect() const override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return {0, 0, 1024, 768};
        }
        const QRect r = screen->availableGeometry();
        return {r.x(), r.y(), r.width(), r.height()};
    }

  private:
    // The window a dialog or a box belongs to: the modal window that is up (an editor), else the
    // window the user works in.
    static QWidget* ActiveWindow() {
        QWidget* modal = QApplication::activeModalWidget();
        return modal != nullptr ? modal : QApplication::activeWindow();
    }

    static void SyncForms() {
        const std::set<QtPeer*> peers = Peers().peers;
        for (QtPeer* peer : peers) {
            if (Peers().peers.contains(peer) && peer->IsForm()) {
                peer->Sync();
            }
        }
    }
};

}  // namespace

QtSession::QtSession(std::unique_ptr<QApplication> owned, QApplication* app)
    : owned_(std::move(owned)), app_(app) {}

QtSession::~QtSession() {
    // Windows still alive lose their widgets before the application that made them goes.
    for (QtPeer* peer : Peers().peers) {
        peer->Detach();
    }
    (void)SetWidgetset(nullptr);
}

std::unique_ptr<QtSession> InstallQtWidgetset(int& argc, char** argv) {
    if (!DisplayAvailable()) {
        throw rtl::EInvalidOperation(
            "No display is available (set DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)");
    }
    std::unique_ptr<QApplication> owned;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        owned = std::make_unique<QApplication>(argc, argv);
        app = owned.get();
    }
    // The filter is the application's child and goes with it.
    static QPointer<KeyFilter> filter;
    if (filter.isNull()) {
        filter = new KeyFilter(app);
        app->installEventFilter(filter);
    }
    // The program's icon (the resource MAINICON, when there is one) for every window that has none
    // of its own, unless the host has chosen one already.
    if (const auto icon = FindResource("MAINICON"); icon.has_value() && QApplication::windowIcon().isNull()) {
        QApplication::setWindowIcon(IconFromIconFile(*icon));
    }
    (void)SetWidgetset(std::make_unique<QtWidgetset>());
    return std::make_unique<QtSession>(std::move(owned), app);
}

QWidget* WidgetOf(const TControl& control) {
    auto* peer = dynamic_cast<QtPeer*>(control.Peer());
    return peer != nullptr ? peer->Widget() : nullptr;
}

bool SaveImage(const TControl& control, const std::string& path) {
    QWidget* widget = WidgetOf(control);
    if (widget == nullptr) {
        return false;
    }
    if (control.Peer() != nullptr) {
        control.Peer()->Sync();
    }
    return widget->grab().save(ToQ(path), "PNG");
}

}  // namespace vcl::qt

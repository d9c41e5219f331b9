// Real Qt widgets under the offscreen platform: they mirror the controls, and what the user does on
// them reaches the window logic only through the message queue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/qt/QtWidgetset.h"

namespace vcl {
namespace {

// A press and a release are both needed, since a button counts as clicked on the release. The
// events are posted and not sent, so they arrive when Qt's loop runs, and Qt then deletes them.
// The release names no held button because that argument gives the state after the event.
void PostRealClick(QWidget* widget) {
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(centre);
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, centre, global,
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, centre, global,
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// The text is passed besides the key code because it is what a text widget inserts. Keys such as
// Escape leave it empty.
void PostRealKey(QWidget* widget, int key, const QString& text = {}) {
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// An editor window with one control for each thing the tests look at: a button with a modal
// result, an edit limited to three characters and a memo with its own font and colour. The
// controls belong to the form and the pointers only borrow them.
class TEditorForm : public TForm {
  public:
    explicit TEditorForm(TComponent* owner) : TForm(owner) {
        SetBounds(220, 214, 800, 600);
        Caption = "Editor";
        KeyPreview = true;
        // biSystemMenu is left out on purpose: one test expects no close button on the window,
        // another that closing does nothing until the icon is added.
        BorderIcons = {TBorderIcon::biMinimize, TBorderIcon::biMaximize};
        Panel1 = CreateOwned<TPanel>(this);
        Panel1->SetParent(this);
        Panel1->SetHeight(62);
        Panel1->SetAlign(TAlign::alBottom);
        btnOk = CreateOwned<TButton>(this);
        btnOk->SetParent(Panel1);
        btnOk->SetBounds(8, 13, 107, 39);
        btnOk->Caption = "OK";
        btnOk->ModalResult = mrOk;
        Edit = CreateOwned<TEdit>(this);
        Edit->SetParent(Panel1);
        Edit->SetBounds(200, 20, 100, 21);
        Edit->MaxLength = 3;
        Memo = CreateOwned<TMemo>(this);
        Memo->SetParent(this);
        Memo->SetAlign(TAlign::alClient);
        // The memo stops following its parent's font before it gets one of its own. Courier New is
        // shown in the system's fixed-width font, which the first test checks.
        Memo->ParentFont = false;
        Memo->Font.SetName("Courier New");
        Memo->Font.SetHeight(-12);
        Memo->Font.SetStyle(fsBold);
        Memo->Color = clInfoBk;
        Memo->ScrollBars = TScrollStyle::ssVertical;
        Memo->WordWrap = false;
        OnKeyDown = [this](TComponent*, TKey& key, const TShiftState&) {
            if (key == VK_ESCAPE) {
                Close();
            }
        };
        DoCreate();
    }
    TPanel* Panel1;
    TButton* btnOk;
    TEdit* Edit;
    TMemo* Memo;
};

// No widgetset is installed here: the environment in QtSessionEnvironment.cpp does that once for
// the whole program. The owner stands before the form because members are initialised in that
// order and the form needs its owner.
class QtWidgetsetTest : public ::testing::Test {
  protected:
    TComponent owner{nullptr};
    TEditorForm* form = CreateOwned<TEditorForm>(&owner);
};

TEST_F(QtWidgetsetTest, WidgetsMirrorTheControls) {
    form->Memo->SetText("object Report\r\n  Name = 'x'\r\nend\r\n");
    form->Show();
    // Changes to the controls are checked on the widgets only after the messages have been
    // handled, here and after Hide below.
    Application().ProcessMessages();
    QWidget* window = qt::WidgetOf(*form);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Editor");
    // The Qt size leaves out the window frame, so 800 x 600 becomes the client area of 792 x 573.
    EXPECT_EQ(window->size(), QSize(792, 573));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window->font().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(window->font().pixelSize(), 11);

    auto* memo = qobject_cast<QPlainTextEdit*>(qt::WidgetOf(*form->Memo));
    ASSERT_NE(memo, nullptr);
    // Qt gives its text with a bare line feed between lines, while the control keeps CR LF.
    EXPECT_EQ(memo->toPlainText(), "object Report\n  Name = 'x'\nend\n");
    EXPECT_EQ(memo->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_TRUE(memo->font().bold());
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->geometry(), QRect(0, 0, 792, 573 - 62));

    auto* button = qobject_cast<QPushButton*>(qt::WidgetOf(*form->btnOk));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "OK");
    // The button's place adds up through its parents: the panel begins at 573 - 62 = 511, and 13
    // more gives 524.
    EXPECT_EQ(button->mapTo(window, QPoint(0, 0)), QPoint(8, 573 - 62 + 13));
    form->Hide();
    Application().ProcessMessages();
    EXPECT_FALSE(window->isVisible());
}

// Each kind of control is shown by a widget of its kind inside its parent's; a control of no kind of
// its own is a plain widget that still shows its children and keeps them up to date.
TEST_F(QtWidgetsetTest, EachKindOfControlHasAWidgetOfItsKind) {
    auto* label = CreateOwned<TLabel>(form);
    label->SetParent(form->Panel1);
    label->SetBounds(320, 20, 60, 21);
    auto* bar = CreateOwned<TProgressBar>(form);
    bar->SetParent(form->Panel1);
    bar->SetBounds(400, 20, 100, 21);
    bar->SetPosition(40);
    // A bare TWinControl stands for a control without a widget kind of its own. The label inside
    // it shows that children are still placed relative to it.
    auto* box = CreateOwned<TWinControl>(form);
    box->SetParent(form->Panel1);
    box->SetBounds(520, 5, 200, 50);
    auto* inner = CreateOwned<TLabel>(form);
    inner->SetParent(box);
    inner->SetBounds(3, 4, 50, 20);
    inner->Caption = "Inside";
    form->Show();
    Application().ProcessMessages();
    struct Case {
        TControl* control;
        const char* widgetClass;
    };
    const Case cases[] = {
        {form, "QWidget"},
        {form->Panel1, "QFrame"},
        {form->btnOk, "QPushButton"},
        {form->Edit, "QLineEdit"},
        {form->Memo, "QPlainTextEdit"},
        {label, "QLabel"},
        {bar, "QProgressBar"},
        {box, "QWidget"},
        {inner, "QLabel"},
    };
    for (const Case& c : cases) {
        QWidget* widget = qt::WidgetOf(*c.control);
        ASSERT_NE(widget, nullptr) << c.widgetClass;
        // The class name must match exactly, so a QFrame would not pass where a QWidget is
        // expected. A qobject_cast would let derived classes through.
        EXPECT_STREQ(widget->metaObject()->className(), c.widgetClass);
        // Widgets must be nested as the controls are. The form has no parent, so its widget must
        // have none either.
        QWidget* parent = c.control->Parent() != nullptr ? qt::WidgetOf(*c.control->Parent()) : nullptr;
        EXPECT_EQ(widget->parentWidget(), parent) << c.widgetClass;
    }
    EXPECT_EQ(qobject_cast<QProgressBar*>(qt::WidgetOf(*bar))->value(), 40);
    auto* shownInner = qobject_cast<QLabel*>(qt::WidgetOf(*inner));
    EXPECT_EQ(shownInner->geometry(), QRect(3, 4, 50, 20));
    EXPECT_EQ(shownInner->text(), "Inside");
    // The pointer fetched earlier is used again, so the change must reach the same widget and not
    // a new one.
    inner->Caption = "Changed";
    Application().ProcessMessages();
    EXPECT_EQ(shownInner->text(), "Changed");
}

// The system colours are the theme's, group by group (disabled text stays greyed), and change with it;
// the system text colour is the one the theme pairs with the control's background.
TEST_F(QtWidgetsetTest, SystemColoursFollowTheTheme) {
    // The palette belongs to the whole application, so it is kept here and put back at the end.
    // The checks in between do not stop the test when they fail, so the last line is still
    // reached.
    const QPalette saved = QApplication::palette();
    form->Edit->Enabled = false;
    form->Show();
    // background is the role read from the control's widget; the other two name the theme roles
    // its colours must come from. The memo paints its Base in the theme's ToolTipBase because its
    // colour is clInfoBk.
    struct Case {
        const char* name;
        TControl* control;
        QPalette::ColorRole background;  // the control's own
        QPalette::ColorRole themeBackground;
        QPalette::ColorRole themeText;
    };
    const Case cases[] = {
        {"form", form, QPalette::Window, QPalette::Window, QPalette::WindowText},
        {"panel", form->Panel1, QPalette::Window, QPalette::Window, QPalette::WindowText},
        {"memo on clInfoBk", form->Memo, QPalette::Base, QPalette::ToolTipBase, QPalette::ToolTipText},
        {"disabled edit", form->Edit, QPalette::Base, QPalette::Base, QPalette::Text},
    };
    // One light theme and one dark: the first window colour is lighter than 128 and gets black
    // text, the second gets white. Passing both shows that the colours change with the theme and
    // are not fixed at creation.
    for (const QColor& window : {QColor(236, 236, 236), QColor(45, 45, 48)}) {
        QPalette theme = saved;
        theme.setColor(QPalette::Window, window);
        theme.setColor(QPalette::WindowText, window.lightness() > 128 ? Qt::black : Qt::white);
        theme.setColor(QPalette::Base, window.darker(120));
        theme.setColor(QPalette::Text, QColor(1, 2, 3));
        theme.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
        theme.setColor(QPalette::ToolTipText, QColor(4, 5, 6));
        // Setting a role without a group sets it for all groups, so the disabled colours have to
        // come after the general ones or they would be overwritten.
        theme.setColor(QPalette::Disabled, QPalette::Text, QColor(7, 8, 9));
        theme.setColor(QPalette::Disabled, QPalette::WindowText, QColor(10, 11, 12));
        QApplication::setPalette(theme);
        Application().ProcessMessages();
        for (const Case& c : cases) {
            const QPalette& p = qt::WidgetOf(*c.control)->palette();
            // Both groups are read from each widget's palette, whether or not the control is
            // enabled at the moment.
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled}) {
                EXPECT_EQ(p.color(group, c.background), theme.color(group, c.themeBackground))
                    << c.name << " group " << group;
                // Text is read from the Text role on every control, even on the form and the
                // panel, where the theme supplies it as WindowText.
                EXPECT_EQ(p.color(group, QPalette::Text), theme.color(group, c.themeText))
                    << c.name << " group " << group;
            }
        }
    }
    QApplication::setPalette(saved);
}

TEST_F(QtWidgetsetTest, RealClickEndsTheModalLoop) {
    // ShowModal blocks, so the click is put on a zero timer that fires once the loop is running.
    // The widget is looked up at that moment, not before the window is shown.
    QTimer::singleShot(0, [this] { PostRealClick(qt::WidgetOf(*form->btnOk)); });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_FALSE(qt::WidgetOf(*form)->isVisible());
}

TEST_F(QtWidgetsetTest, EscapeThroughKeyPreviewClosesTheModalWindow) {
    // The key goes to the memo's widget, not to the window. It closes the form only because
    // KeyPreview lets the form's OnKeyDown see it.
    QTimer::singleShot(0, [this] { PostRealKey(qt::WidgetOf(*form->Memo), Qt::Key_Escape); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
}

TEST_F(QtWidgetsetTest, TypingReachesTheControlsAsMessages) {
    form->Show();
    Application().ProcessMessages();
    QWidget* edit = qt::WidgetOf(*form->Edit);
    edit->setFocus();
    for (const char* letter : {"a", "b", "c", "d"}) {
        // The key codes of the letters follow one another, so "c" gives Key_A + 2.
        PostRealKey(edit, Qt::Key_A + (letter[0] - 'a'), QString::fromLatin1(letter));
    }
    // Nothing has reached the control yet, because the keys are still waiting in Qt's queue. Once
    // handled, "abcd" becomes "abc" under the MaxLength of 3.
    EXPECT_EQ(form->Edit->Text(), "");
    Application().ProcessMessages();
    EXPECT_EQ(form->Edit->Text(), "abc");
    EXPECT_TRUE(form->Edit->Modified);

    form->Memo->SetText("x\r\n");
    // The widget has to show the new text before the caret is moved, or End would be the end of
    // the old text. The y then lands on the line after the break.
    Application().ProcessMessages();
    auto* memo = qobject_cast<QPlainTextEdit*>(qt::WidgetOf(*form->Memo));
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    PostRealKey(memo, Qt::Key_Y, "y");
    Application().ProcessMessages();
    EXPECT_EQ(form->Memo->Text(), "x\r\ny");
    EXPECT_TRUE(form->Memo->Modified);
    form->Hide();
}

// Keys that arrive faster than the messages are handled: the widget keeps what the user typed and
// the caret where it was, while the control catches up one edit after the other.
TEST_F(QtWidgetsetTest, QueuedTypingIsNotWrittenBackOverTheWidget) {
    form->Show();
    Application().ProcessMessages();
    auto* memo = qobject_cast<QPlainTextEdit*>(qt::WidgetOf(*form->Memo));
    memo->setFocus();
    std::vector<std::string> seen;
    // Connected after the window is shown, so the list holds only changes from here on. Any older
    // text written back into the widget would show up as an extra entry.
    QObject::connect(memo, &QPlainTextEdit::textChanged,
                     [&] { seen.push_back(memo->toPlainText().toStdString()); });
    for (const char* letter : {"p", "q", "r", "s"}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_P + (letter[0] - 'p'), Qt::NoModifier, letter);
        // sendEvent delivers at once, so the widget already holds all four letters while the
        // control has handled none of them. It does not take the event over either, which is why
        // the event can live on the stack.
        QCoreApplication::sendEvent(memo, &press);
    }
    Application().ProcessMessages();
    EXPECT_EQ(form->Memo->Text(), "pqrs");
    EXPECT_EQ(memo->toPlainText(), "pqrs");
    // The caret must stand after the fourth letter. Writing the text back into the widget could
    // have moved it.
    EXPECT_EQ(memo->textCursor().position(), 4);
    // Only the user's own four changes: nothing older was put back in between.
    EXPECT_EQ(seen, (std::vector<std::string>{"p", "pq", "pqr", "pqrs"}));
    form->Hide();
}

TEST_F(QtWidgetsetTest, CloseBoxGoesThroughTheWindowLogic) {
    form->Show();
    Application().ProcessMessages();
    QWidget* window = qt::WidgetOf(*form);
    // close() only asks: the window's logic decides, and its answer must show in both the form and
    // the widget. The same widget is looked at to the end, since closing hides it without
    // destroying it.
    window->close();  // no system menu: the window keeps itself open
    Application().ProcessMessages();
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(window->isVisible());
    form->BorderIcons.insert(TBorderIcon::biSystemMenu);
    window->close();
    Application().ProcessMessages();
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace vcl

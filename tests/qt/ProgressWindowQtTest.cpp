// The progress window on real Qt widgets: shown with its caption, bar and labels, and stopped by
// a real click on its Stop button, which takes effect at the next UpdateProgress.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "platform/vcl/qt/QtWidgetset.h"
#include "qt/QtTestSupport.h"

namespace vuzazuz {
namespace {

// Reads the text from the Qt widget, not from the form's label object, so the test sees what is on
// screen. The control must be backed by a QLabel.
QString LabelText(const vcl::TControl& label) {
    return qobject_cast<QLabel*>(vcl::qt::WidgetOf(label))->text();
}

TEST(ProgressWindowQt, ShowsAndStopsOnARealClick) {
    auto component = std::make_unique<TVuzazuz>(nullptr);
    component->InitializeProgressForm();
    // The total of 10 becomes the bar's maximum and the right-hand label.
    component->InitializeProgressData(10);
    TfrmRuzoruzIvovizev& form = *component->ProgressForm;
    for (int i = 0; i < 3; ++i) {
        form.UpdateLabel();
        form.UpdateProgress();
    }
    // Begins a fourth report without finishing it, so the label and the bar both stand at 3.
    form.UpdateLabel();

    QWidget* window = vcl::qt::WidgetOf(form);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Exchange progress...");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    auto* bar = qobject_cast<QProgressBar*>(vcl::qt::WidgetOf(*form.ProgressBar1));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(LabelText(*form.lblCurrent), "3");
    EXPECT_EQ(LabelText(*form.lblMinus), "-");
    EXPECT_EQ(LabelText(*form.lblTotal), "10");
    EXPECT_TRUE(vcl::qt::WidgetOf(*form.lblTotal)->isVisible());

    const QString png = testing::Artifact("progress-window.png");
    ASSERT_TRUE(vcl::qt::SaveImage(form, png.toStdString()));
    // The exact size fails as soon as the form's layout or its scaling changes.
    EXPECT_EQ(QImage(png).size(), QSize(305, 118));

    auto* stop = qobject_cast<QPushButton*>(vcl::qt::WidgetOf(*form.btnStop));
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), "Stop!");
    const QPointF centre(stop->width() / 2.0, stop->height() / 2.0);
    const QPointF global = stop->mapToGlobal(centre);
    // Posting only queues the event, and Qt deletes it after delivery. The press lists the left
    // button as held; the release below lists none, because the button is up by then.
    QCoreApplication::postEvent(stop, new QMouseEvent(QEvent::MouseButtonPress, centre, global,
                                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(stop, new QMouseEvent(QEvent::MouseButtonRelease, centre, global,
                                                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    // The click waits in Qt's queue until the run dispatches messages.
    EXPECT_TRUE(form.Running);
    // Dispatches the waiting click, which clears Running, and still moves the bar from 3 to 4.
    form.UpdateProgress();
    EXPECT_FALSE(form.Running);
    EXPECT_EQ(bar->value(), 4);  // the report in progress still counted

    component->FinishProgressForm();
    // The window is checked only after pending messages have been handled. The pointer is used
    // again below, so finishing must hide the widget and not delete it.
    vcl::Application().ProcessMessages();
    EXPECT_FALSE(window->isVisible());
}

TEST(ProgressWindowQt, DestroyingTheComponentTakesTheWindowDown) {
    auto component = std::make_unique<TVuzazuz>(nullptr);
    component->InitializeProgressForm();
    // A QPointer turns null when its widget is deleted, so it can be asked after the component has
    // gone.
    QPointer<QWidget> window = vcl::qt::WidgetOf(*component->ProgressForm);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    component.reset();
    // Checked before any events are dispatched: the widget must go together with the component,
    // not by a deferred deletion.
    EXPECT_TRUE(window.isNull());
    // Handling messages afterwards shows that nothing still queued reaches for the deleted window.
    vcl::Application().ProcessMessages();
}

}  // namespace
}  // namespace vuzazuz

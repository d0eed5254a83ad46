// Keyboard use at the window's smallest size, in both languages: every
// focusable control shows the forest ring when Tab reaches it, the demo link
// keeps its whole title, and the accessory list highlights in the palette's
// colours. Leaves PNGs under the build folder for a look.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QTest>

#include "dashboard/style/FocusRing.h"
#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "shell_fixture.h"

namespace pim::testing {
namespace {

bool near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Forest pixels on the band just outside `widget`, in a grab of the dashboard.
int ringPixels(const QImage& image, const QWidget* widget, const QWidget* root) {
    const QRect inner(widget->mapTo(root, QPoint(0, 0)), widget->size());
    const QRect outer =
        inner.adjusted(-FocusRing::kOutset, -FocusRing::kOutset, FocusRing::kOutset, FocusRing::kOutset);
    int count = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (!inner.adjusted(1, 1, -1, -1).contains(x, y) && image.rect().contains(x, y) &&
                near(image.pixelColor(x, y), Palette::forest())) {
                ++count;
            }
        }
    }
    return count;
}

class KeyboardFocus : public DashboardTest {
  protected:
    // Tabs through the window until `target` has the focus; false when a whole
    // round never reaches it.
    bool tabTo(QWidget* target) {
        QWidget* window = dashboard().window();
        for (int i = 0; i < 80 && QApplication::focusWidget() != target; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
            settle();
        }
        return QApplication::focusWidget() == target;
    }
};

TEST_F(KeyboardFocus, TabShowsTheRingOnEveryKindOfControlAtTheSmallestSizeInBothLanguages) {
    welcome();
    dashboard().window()->resize(680, 530);
    dashboard().window()->activateWindow();
    settle();
    struct Stop {
        Page page;
        const char* control;
    };
    const Stop stops[] = {
        {Page::focus, "taskField"},           {Page::focus, "tryWalk"},
        {Page::focus, "customizeLink"},       {Page::focus, "protectionButton"},
        {Page::customize, "accessoryPicker"}, {Page::settings, "increment"},
    };
    int ringed = 0;
    for (const Language language : {Language(Language::english), Language(Language::spanish)}) {
        model_->updatePreferences([&](Preferences& p) { p.language = language; });
        const QString tag = language == Language(Language::english) ? "en" : "es";
        for (const Stop& stop : stops) {
            SCOPED_TRACE(tag.toStdString() + " " + stop.control);
            controller_->setPage(stop.page);
            settle();
            auto* control = find<QWidget>(QString::fromUtf8(stop.control));
            ASSERT_TRUE(control);
            ASSERT_TRUE(tabTo(control));
            const QImage image = snapshot("keyboard-" + tag + "-" + QString::fromUtf8(stop.control));
            EXPECT_EQ(FocusRing::ringedControl(), control);
            ringed = ringPixels(image, control, &dashboard());
            EXPECT_GT(ringed, 2 * (control->width() + control->height()));
        }
        // A click ends keyboard navigation and the ring goes with it.
        QWidget* focused = QApplication::focusWidget();
        QTest::mouseClick(&dashboard(), Qt::LeftButton, {}, QPoint(5, 5));
        settle();
        EXPECT_EQ(FocusRing::ringedControl(), nullptr);
        if (focused) {
            const QImage image = dashboard().grab().toImage();
            // What is left is at most the control's own outline, not the ring.
            EXPECT_LT(ringPixels(image, focused, &dashboard()), ringed / 2);
        }
    }
}

TEST_F(KeyboardFocus, TheDemoLinkKeepsItsWholeTitleAtTheSmallestSize) {
    dashboard();
    welcome();
    dashboard().window()->resize(680, 530);
    for (const Language language : {Language(Language::english), Language(Language::spanish)}) {
        model_->updatePreferences([&](Preferences& p) { p.language = language; });
        controller_->setPage(Page::focus);
        settle();
        auto* link = find<LinkButton>("tryWalk");
        ASSERT_TRUE(link);
        const QString title = text("try-walk");
        EXPECT_EQ(link->text(), title);
        // Every word of the title fits the room the link was given.
        const QFontMetrics metrics(link->font());
        const QRect needed = metrics.boundingRect(QRect(0, 0, link->width(), 1000), Qt::TextWordWrap, title);
        EXPECT_LE(needed.width(), link->width()) << title.toStdString();
        EXPECT_LE(needed.height(), link->height()) << title.toStdString();
        snapshot(QStringLiteral("focus-narrow-") + (language == Language(Language::english) ? "en" : "es"));
    }
}

TEST_F(KeyboardFocus, TheAccessoryListHighlightsInThePalettesColours) {
    dashboard();
    welcome();
    controller_->setPage(Page::customize);
    settle();
    auto* picker = find<QComboBox>("accessoryPicker");
    ASSERT_TRUE(picker);
    const QPalette palette = picker->view()->palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Highlight), Palette::forest());
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight), Palette::forest());
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::white));

    picker->showPopup();
    settle();
    QAbstractItemView* list = picker->view();
    QWidget* popup = list->window();
    ASSERT_TRUE(popup->isVisible());
    list->setCurrentIndex(picker->model()->index(1, 0));
    settle();
    const QImage image = popup->grab().toImage();
    image.save(QStringLiteral(PIM_BINARY_DIR) + "/screenshots/accessory-list.png");
    const QRect row = list->visualRect(picker->model()->index(1, 0));
    const QPoint inRow = list->viewport()->mapTo(popup, QPoint(row.left() + 3, row.center().y()));
    EXPECT_TRUE(near(image.pixelColor(inRow), Palette::forest(), 12))
        << image.pixelColor(inRow).name().toStdString();
    picker->hidePopup();
}

}  // namespace
}  // namespace pim::testing

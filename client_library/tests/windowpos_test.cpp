// Window positions: what is stored under "Malvorin" / "Windowpos" and how it is restored.

#include "windowpos.h"

#include "platform/Settings.h"
#include "platform/testing/TestSupport.h"

#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace orbisk;
using client::windowpos_hol;
using client::windowpos_speich;

// Reads the raw stored text so the tests can check the exact twip format, not only a restored
// geometry.
std::string stored(const QString& key)
{
    return platform::settings::get("Malvorin", "Windowpos", key).toStdString();
}
// Writes a value straight into the settings store, so a test can start with a value that exists
// before the window opens.
void store(const QString& key, const QString& value)
{
    platform::settings::save("Malvorin", "Windowpos", key, value);
}

// A window as it comes from its design.
class DesignedWindow : public QWidget {
public:
    // This is the design geometry that windowpos_hol must leave alone when nothing is stored under
    // the key.
    DesignedWindow() : QWidget(nullptr, Qt::Window) { setGeometry(40, 30, 500, 350); }
};

TEST(WindowPositions, FirstOpenKeepsTheDesignPosition)
{
    DesignedWindow w;
    windowpos_hol(w, "FMPos");

    EXPECT_EQ(w.geometry(), QRect(40, 30, 500, 350));
    // windowpos_hol only reads, so opening a window must not create the key.
    EXPECT_FALSE(platform::settings::contains("Malvorin", "Windowpos", "FMPos"));
}

TEST(WindowPositions, MovedWindowOpensWhereItWasLeftInAnyLocale)
{
    // The value is saved under a German default locale and read back under the C locale, so the
    // stored text must not depend on the locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        DesignedWindow w;
        windowpos_hol(w, "FMPos");
        w.setGeometry(-120, 75, 1300, 640);
        windowpos_speich(w, "FMPos");
    }
    // Each pixel value is multiplied by 15: -120 gives -1800, 75 gives 1125, 1300 gives 19500 and
    // 640 gives 9600.
    EXPECT_EQ(stored("FMPos"), "-1800|1125|19500|9600");

    QLocale::setDefault(QLocale::c());
    DesignedWindow again;
    windowpos_hol(again, "FMPos");
    EXPECT_EQ(again.geometry(), QRect(-120, 75, 1300, 640));
}

TEST(WindowPositions, MinimisedWindowKeepsTheValueStoredBefore)
{
    store("FMStart", "1500|1500|7500|6000");
    DesignedWindow w;
    windowpos_hol(w, "FMStart");
    w.showMinimized();
    ASSERT_TRUE(w.isMinimized());

    // windowpos_speich returns early for a minimised window, so the value stored at the start must
    // survive.
    windowpos_speich(w, "FMStart");

    EXPECT_EQ(stored("FMStart"), "1500|1500|7500|6000");
}

TEST(WindowPositions, MaximisedWindowStoresItsMaximisedBounds)
{
    store("FMStart", "1500|1500|7500|6000");
    DesignedWindow w;
    w.showMaximized();
    ASSERT_TRUE(w.isMaximized());

    windowpos_speich(w, "FMStart");

    // Left and top are the frame's corner, the size is inside the frame.
    const QPoint corner = w.frameGeometry().topLeft();
    // The expectation is built from the window's own frame corner and size, because the maximised
    // bounds depend on the screen the test runs on.
    EXPECT_EQ(stored("FMStart"), QString("%1|%2|%3|%4")
                                     .arg(corner.x() * 15)
                                     .arg(corner.y() * 15)
                                     .arg(w.width() * 15)
                                     .arg(w.height() * 15)
                                     .toStdString());
}

// Each field counts by its leading number; what cannot be read counts as 0.
TEST(WindowPositions, DamagedValuesReadTheirLeadingNumbers)
{
    // Worked cases: 1507 twips round to (1507 + 7) / 15 = 100 pixels, 1508 round to 101 and -150
    // round to -157 / 15 = -10. A missing field counts as 0, and an overlong number is clamped to
    // QWIDGETSIZE_MAX pixels.
    const struct {
        const char* value;
        QRect geometry;
    } cases[] = {
        {"1500|3000|6000", QRect(100, 200, 400, 0)},
        {"1500|3000|6000|", QRect(100, 200, 400, 0)},
        {"|abc|6000|4500", QRect(0, 0, 400, 300)},
        {"1507px|1508 |6000.9|4500,5", QRect(100, 101, 400, 300)},
        {" -150|+300|6000|4500", QRect(-10, 20, 400, 300)},
        {"1500", QRect(100, 0, 0, 0)},
        {"999999999999999999999999|0|6000|4500", QRect(QWIDGETSIZE_MAX, 0, 400, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        store("FMFilter", c.value);
        QWidget w(nullptr, Qt::Window);
        w.setGeometry(40, 30, 500, 350);

        windowpos_hol(w, "FMFilter");

        EXPECT_EQ(w.pos(), c.geometry.topLeft());
        // resize cannot shrink a window below its minimum size, so a stored 0 is compared after
        // the same expansion.
        EXPECT_EQ(w.size(), c.geometry.size().expandedTo(w.minimumSize()));
    }
}

}  // namespace

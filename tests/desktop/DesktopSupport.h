#pragma once
// What the desktop tests share: the jukebox's status, screenshots into the
// build's artifacts folder, menu items as Qt shows them, alerts answered as a
// person answers them, and whether a label shows its text whole.

#include "support/RunCommand.h"

#include "AlertBox.h"
#include "MainWindow.h"

#include <pagehost/DesktopFrontEnd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace desktoptest {

inline nlohmann::json Status()
{
    const CommandResult run = RunCommand(JUKEBOX_PATH, "status");
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out, nullptr, false);
}

/** The screen scale the tests run at (QT_SCALE_FACTOR): 1 or more. */
inline int Scale() { return int(qApp->devicePixelRatio() + 0.5); }

/** Saves `widget` as it is drawn now into the build's artifacts folder; "NAME@2x" at scale 2. */
inline void Screenshot(QWidget& widget, const std::string& name)
{
    std::filesystem::create_directories(ARTIFACTS_DIR);
    QApplication::processEvents();
    const std::string file = name + (Scale() > 1 ? "@" + std::to_string(Scale()) + "x" : "") + ".png";
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(std::string(ARTIFACTS_DIR) + "/" + file))) << file;
}

/** The action at `path` of the menu bar's menu `top`, through its sub-menus, as Qt shows them. */
inline QAction* MenuAction(pagehost::DesktopFrontEnd& front, const QString& top, const QStringList& path)
{
    QMenu* menu = front.Main().MenuNamed(top);
    for (qsizetype i = 0; menu && i < path.size(); ++i) {
        emit menu->aboutToShow(); // item states as a person opening it sees them
        QAction* found = nullptr;
        for (QAction* action : menu->actions())
            if (action->objectName() == path[i] || (action->menu() && action->menu()->objectName() == path[i]))
                found = action;
        if (!found || i + 1 == path.size())
            return found;
        menu = found->menu();
    }
    return nullptr;
}

/**
 * Whether `label` shows its whole text with only the text's own line breaks,
 * inside `window`: the height the text needs at the label's width is that of
 * its lines unwrapped, and it lies inside the label, which lies inside the window.
 */
inline ::testing::AssertionResult ShowsItsLinesWhole(const QLabel& label, const QWidget& window)
{
    const QFontMetrics metrics(label.font());
    const QRect room = label.contentsRect();
    const int flags = Qt::AlignLeft | Qt::AlignTop;
    const QRect wrapped = metrics.boundingRect(room, flags | Qt::TextWordWrap, label.text());
    const QRect unwrapped = metrics.boundingRect(QRect(0, 0, 100000, 100000), flags, label.text());
    if (wrapped.height() != unwrapped.height())
        return ::testing::AssertionFailure() << "a line wraps: " << wrapped.height() << " px high at "
                                             << room.width() << " px, not " << unwrapped.height();
    if (wrapped.bottom() > room.bottom())
        return ::testing::AssertionFailure() << "the last line ends at " << wrapped.bottom()
                                             << ", below the label's " << room.bottom();
    const QRect inWindow(label.mapTo(&window, room.topLeft()), room.size());
    if (!window.rect().contains(inWindow))
        return ::testing::AssertionFailure() << "the label is not inside its window";
    return ::testing::AssertionSuccess();
}

/**
 * Once a modal window of type `Window` is in front (within `bound`), calls
 * `act` with it, from the event loop that window runs; nothing otherwise.
 */
template <class Window>
void WhenModal(std::function<void(Window&)> act, std::chrono::milliseconds bound = std::chrono::milliseconds(20000))
{
    auto* poll = new QTimer;
    auto left = bound.count() / 10;
    QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act), left]() mutable {
        if (auto* window = qobject_cast<Window*>(QApplication::activeModalWidget()); window && window->isVisible()) {
            poll->deleteLater();
            poll->stop();
            act(*window);
        } else if (--left <= 0) {
            ADD_FAILURE() << "no modal window came up";
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

/** An alert as it was shown. */
struct SeenAlert {
    std::string text;
    /** ShowsItsLinesWhole of its text. */
    bool linesWhole = false;
    std::string fault;
};

/** Answers each alert that opens with its default button, as a person pressing Enter would, noting it first. */
class AlertAnswerer {
public:
    AlertAnswerer()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<pagehost::AlertBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            const ::testing::AssertionResult whole = ShowsItsLinesWhole(*box->TextLabel(), *box);
            seen.push_back({box->Text().toStdString(), bool(whole), whole ? "" : whole.message()});
            if (seen.size() == 1)
                Screenshot(*box, "first-alert");
            box->DefaultButton()->click();
        });
        timer_.start(5);
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const SeenAlert& alert : seen)
            texts.push_back(alert.text);
        return texts;
    }

    std::vector<SeenAlert> seen;

private:
    QTimer timer_;
};

} // namespace desktoptest

/*
 * Shows a host panel as a tool window of the main window. The constructor walks the panel's
 * declared widget tree, makes a Qt widget for each child and records it in shown_, the list every
 * later refresh works from. State flows from the host's models to Qt in two ways: Sync refreshes
 * every entry, while Redraw only marks one as stale and a later Update refreshes the marked ones.
 * Both go through SyncWidget and leave placement to Arrange, and syncing_ keeps either from
 * starting inside the other. What the person does goes the other way, to the panel first and then
 * to the front end, whose AfterUserOperation updates the panels.
 */
#include "PanelWindow.h"

#include "Images.h"
#include "MainWindow.h"

#include <pagehost/DesktopFrontEnd.h>
#include <pagehost/Panels.h>
#include <pagehost/PluginResources.h>
#include <pagehost/StringTables.h>
#include <pagehost/Widgets.h>
#include <sdk/HostIDs.h>
#include <sdk/IControlView.h>
#include <sdk/IDropDownListController.h>
#include <sdk/IStringListControlData.h>
#include <sdk/ITextControlData.h>
#include <sdk/InterfacePtr.h>
#include <sdk/WidgetMessages.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pagehost {
namespace {

QRect FrameRect(const pmres::Frame& frame)
{
    // The size is rounded from the difference, not from the rounded edges, so frames of equal size
    // stay equal wherever they start: left 10.4 and right 20.6 give x 10 and width 10.
    return {int(std::lround(frame.left)), int(std::lround(frame.top)), int(std::lround(frame.right - frame.left)),
            int(std::lround(frame.bottom - frame.top))};
}

/** The same string, to be shown the same way. */
bool Same(const PMString& a, const PMString& b)
{
    // Bytewise: much faster than comparing unit by unit, and equality is all a refresh needs to know.
    const std::u16string& x = a.Units();
    const std::u16string& y = b.Units();
    // The sizes are compared first, so memcmp never reads beyond the shorter string. Its count is
    // in bytes, hence the factor.
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(char16_t)) == 0 &&
           a.GetTranslationSpecifier() == b.GetTranslationSpecifier();
}

bool SameStrings(const std::vector<PMString>& a, const std::vector<PMString>& b)
{
    // With both ends given, lists of different lengths compare unequal instead of being read past
    // the shorter one's end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), &Same);
}

/** The icon drawn for `size` device-independent pixels on every screen scale, smoothly scaled. */
QIcon ScaledIcon(const QImage& image, QSize size)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        // The pixmap has more pixels but keeps its logical size: for 20 by 20 at ratio 1.5 it is
        // scaled to fit 30 by 30, and the ratio set on it makes it count as 20 by 20 again.
        QPixmap pixmap = QPixmap::fromImage(image.scaled(size * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

PanelWindow::PanelWindow(DesktopFrontEnd& front, HostPanel& panel, const StringTables& strings,
                         const PluginResources& resources) :
    QWidget(&front.Main(), Qt::Tool),
    front_(front),
    panel_(panel),
    strings_(strings),
    resources_(resources),
    content_(new QWidget(this))
{
    const pmres::Widget& root = panel.View().root;
    setWindowTitle(QString::fromStdString(strings_.Shown(root.text)));
    setObjectName(QString::number(root.id.Get(), 16));
    // A panel's small type: its rows are 16 to 18 points high.
    QFont small = font();
    small.setPixelSize(kFontPixels);
    setFont(small);
    content_->move(0, kHeaderHeight);
    // The root gets no entry in shown_; this window stands for it. Only its direct children can be
    // top groups, the ones Arrange stacks.
    for (const pmres::Widget& child : root.children)
        Build(child, content_, true);
    if (!root.menuName.empty()) {
        menuButton_ = new QToolButton(this);
        menuButton_->setObjectName(QStringLiteral("panelMenu"));
        menuButton_->setAutoRaise(true);
        menuButton_->setArrowType(Qt::DownArrow);
        menuButton_->setPopupMode(QToolButton::InstantPopup);
        menuButton_->setToolTip(QStringLiteral("Panel menu"));
        auto* menu = new QMenu(menuButton_);
        const std::string path = root.menuName;
        connect(menu, &QMenu::aboutToShow, menu, [this, menu, path] { front_.Main().FillMenu(menu, path); });
        front_.Main().FillMenu(menu, path);
        menuButton_->setMenu(menu);
    }
    // Comes last because it needs the entries made by Build, and because Arrange, which it calls,
    // places the menu button only if that exists already.
    Sync();
}

// Adds one entry to shown_ for the declared widget and then its children, so a parent comes before
// its children. The entry keeps a pointer to the declaration, which must therefore stay in place
// as long as the window lives.
void PanelWindow::Build(const pmres::Widget& declared, QWidget* parent, bool topGroup)
{
    QWidget* widget = nullptr;
    const WidgetID id = declared.id;
    if (declared.widgetClass == kGroupPanelWidgetBoss) {
        widget = new QWidget(parent);
    } else if (declared.widgetClass == kIconButtonWidgetBoss) {
        auto* button = new QToolButton(parent);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, id] {
            panel_.Press(id);
            // After Press, so that the widgets the click marked as stale are refreshed in the same
            // turn.
            front_.AfterUserOperation();
        });
        widget = button;
    } else if (declared.widgetClass == kDropDownListWidgetBoss) {
        auto* list = new QComboBox(parent);
        list->setFocusPolicy(Qt::NoFocus);
        // A plain list of strings, replaced whole when the panel fills the list: no item objects one by one.
        list->setModel(new QStringListModel(list));
        // activated: only what the person chooses, never what the panel fills in.
        connect(list, &QComboBox::activated, this, [this, id](int index) {
            panel_.Choose(id, index);
            front_.AfterUserOperation();
        });
        widget = list;
    } else if (declared.widgetClass == kStaticTextWidgetBoss) {
        auto* label = new QLabel(parent);
        // Text that looks like markup is shown as it is, not interpreted as rich text.
        label->setTextFormat(Qt::PlainText);
        widget = label;
    } else if (declared.widgetClass == kSeparatorWidgetBoss) {
        auto* line = new QFrame(parent);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        widget = line;
    } else {
        // A class not handled above becomes an empty widget, which still takes its frame and holds
        // its children.
        widget = new QWidget(parent);
    }
    widget->setObjectName(QString::number(id.Get(), 16));
    widget->setGeometry(FrameRect(declared.frame));
    widget->setToolTip(Tip(id));
    // Stays null for a widget without a valid ID; SyncWidget then uses the declared visibility,
    // state and icon.
    IControlView* view = nullptr;
    if (id != kInvalidWidgetID) {
        // Held by the panel for its whole life, which is longer than this window's.
        InterfacePtr<IControlView> model(panel_.QueryWidget(id));
        view = model.get();
    }
    Shown& added = shown_.emplace_back();
    added.declared = &declared;
    added.widget = widget;
    added.view = view;
    added.topGroup = topGroup && declared.widgetClass == kGroupPanelWidgetBoss;
    // Remains unset when the list data is of another implementation; SyncWidget then asks the
    // panel for the entries.
    if (InterfacePtr<IStringListControlData> strings(view, IID_ISTRINGLISTCONTROLDATA); strings)
        added.strings = dynamic_cast<const StringListControlDataImpl*>(strings.get());
    // The reference added is not to be used from here on: the recursion appends to shown_, which
    // may move its entries.
    for (const pmres::Widget& child : declared.children)
        Build(child, widget, false);
}

QString PanelWindow::Tip(WidgetID id) const
{
    if (id == kInvalidWidgetID)
        return {};
    const std::string key = resources_.TipKey(panel_.Plugin(), id);
    return key.empty() ? QString() : QString::fromStdString(strings_.Shown(key));
}

QWidget* PanelWindow::WidgetFor(WidgetID id) const
{
    // The first match in declaration order wins. The invalid ID is never found, since several
    // widgets may carry it.
    for (const Shown& shown : shown_)
        if (shown.declared->id == id && id != kInvalidWidgetID)
            return shown.widget;
    return nullptr;
}

void PanelWindow::Sync()
{
    if (syncing_)
        return;
    syncing_ = true;
    for (Shown& shown : shown_) {
        shown.stale = false;
        SyncWidget(shown);
    }
    stale_ = false;
    Arrange();
    syncing_ = false;
}

bool PanelWindow::Redraw(const IControlView& widget)
{
    // Repeated redraws of one widget skip the search. The bounds check comes first, which also
    // covers an empty shown_.
    if (lastRedrawn_ >= shown_.size() || shown_[lastRedrawn_].view != &widget) {
        const auto it = std::find_if(shown_.begin(), shown_.end(), [&widget](const Shown& s) { return s.view == &widget; });
        if (it == shown_.end())
            return false;
        lastRedrawn_ = std::size_t(it - shown_.begin());
    }
    shown_[lastRedrawn_].stale = true;
    stale_ = true;
    return true;
}

void PanelWindow::Update()
{
    if (!stale_ || syncing_)
        return;
    syncing_ = true;
    // Cleared before the loop, so that a Redraw arriving during the refresh sets it again for the
    // next Update.
    stale_ = false;
    bool moved = false;
    for (Shown& shown : shown_)
        if (shown.stale) {
            shown.stale = false;
            // SyncWidget stands on the left of the || on purpose: the other way round, the first
            // move would keep the remaining stale widgets from being refreshed.
            moved = SyncWidget(shown) || moved;
        }
    // A group shown or hidden moves the others.
    if (moved)
        Arrange();
    syncing_ = false;
}

// Brings one Qt widget in line with its host model, and answers whether its visibility changed,
// which is what makes Update arrange the groups again.
bool PanelWindow::SyncWidget(Shown& shown)
{
    const pmres::Widget& declared = *shown.declared;
    QWidget* widget = shown.widget;
    IControlView* view = shown.view;
    const bool visible = view ? view->IsVisible() != kFalse : declared.visible;
    // isHidden tells the widget's own state; isVisible would also be false whenever the window
    // itself is not shown, as during construction.
    const bool moved = widget->isHidden() == visible;
    widget->setVisible(visible);
    widget->setEnabled(view ? view->IsEnabled() != kFalse : declared.enabled);

    if (auto* button = qobject_cast<QToolButton*>(widget)) {
        const RsrcID iconID = view ? view->GetRsrcID() : declared.icon;
        const PluginID plugin = declared.iconPlugin == kInvalidPlugin ? panel_.Plugin() : declared.iconPlugin;
        // The plug-in goes above the low 32 bits, so equal icon numbers of two plug-ins differ:
        // plug-in 2 with icon 5 gives 8589934597.
        const qint64 key = qint64(plugin.Get()) << 32 | iconID.Get();
        if (shown.iconKey != key) {
            const QSize size = widget->size() - QSize(2, 2);
            // Made once per icon and size: a toggle button swaps between two icons at every click.
            auto [made, fresh] = icons_.try_emplace({key, size.width(), size.height()});
            // A missing or malformed icon is stored too, as an empty QIcon, so it is not looked up
            // again.
            if (fresh) {
                const pmres::Icon* icon = resources_.FindIcon(plugin, iconID);
                const QImage image = icon ? IconImage(*icon) : QImage();
                made->second = image.isNull() ? QIcon() : ScaledIcon(image, size);
            }
            button->setIconSize(size);
            button->setIcon(made->second);
            shown.iconKey = key;
            button->setProperty("iconResource", iconID.Get());
        }
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
        // Silences the list only; its model is a separate object and can still tell it that the
        // strings changed.
        const QSignalBlocker quiet(list);
        // Filled afresh with the same strings, as a refresh does: the list stays as it is.
        if (!shown.strings || !SameStrings(shown.strings->Strings(), shown.listed)) {
            QStringList entries;
            if (shown.strings) {
                // Straight from the model's UTF-16.
                std::u16string translated;
                entries.reserve(qsizetype(shown.strings->Strings().size()));
                for (const PMString& entry : shown.strings->Strings()) {
                    const std::u16string& units = strings_.ShownUnits(entry, translated);
                    entries << QString::fromUtf16(units.data(), qsizetype(units.size()));
                }
                shown.listed = shown.strings->Strings();
            } else {
                for (const std::string& entry : panel_.Entries(declared.id))
                    entries << QString::fromStdString(entry);
            }
            static_cast<QStringListModel*>(list->model())->setStringList(entries);
        }
        InterfacePtr<IDropDownListController> selection(view, IID_IDROPDOWNLISTCONTROLLER);
        // Set even when the strings stayed the same, as the selection can change alone. Without a
        // controller, -1 leaves nothing selected.
        list->setCurrentIndex(selection ? int(selection->GetSelected()) : -1);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        const InterfacePtr<ITextControlData> model(view, IID_ITEXTCONTROLDATA);
        // Without a text model the declared text is shown; with one, the label is set only the
        // first time and when the string differs from the last one shown.
        if (!model) {
            label->setText(QString::fromStdString(strings_.Shown(declared.text)));
        } else if (PMString text = model->GetString(); !shown.text || !Same(*shown.text, text)) {
            label->setText(QString::fromStdString(strings_.Shown(text)));
            shown.text = std::move(text);
        }
    }
    return moved;
}

void PanelWindow::Arrange()
{
    const pmres::Widget& root = panel_.View().root;
    const int width = FrameRect(root.frame).width();
    int height = 0;
    const int16 level = panel_.Level();
    const PanelLevels& levels = panel_.Levels();
    // Levels count from 1, so level 1 reads levels[0]. Groups 40 and 60 high go to 0 and 40 and
    // make a height of 100. A level outside the range takes the other branch, where the lowest
    // edge of the groups not hidden decides.
    if (level >= 1 && std::size_t(level) <= levels.size()) {
        // The level's groups, in the level's order, one below the other.
        for (WidgetID group : levels[std::size_t(level) - 1])
            for (const Shown& shown : shown_)
                if (shown.topGroup && shown.declared->id == group) {
                    const QRect frame = FrameRect(shown.declared->frame);
                    shown.widget->move(frame.x(), height);
                    height += frame.height();
                }
    } else {
        for (const Shown& shown : shown_)
            if (shown.topGroup && !shown.widget->isHidden())
                height = std::max(height, FrameRect(shown.declared->frame).bottom() + 1);
    }
    content_->resize(width, height);
    // The header strip is added here because content_ starts below it. The fixed size keeps the
    // person from resizing the panel.
    setFixedSize(width, kHeaderHeight + height);
    if (menuButton_)
        menuButton_->setGeometry(width - kHeaderHeight - 2, 0, kHeaderHeight + 2, kHeaderHeight);
}

void PanelWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Moves made before the window is shown are not noted; DesktopFrontEnd::ShowPanel records the
    // position itself once it has shown the window.
    if (isVisible())
        panel_.SetPosition({int32(x()), int32(y())});
}

void PanelWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // When the session ends Qt closes every window: the panel stays open in
    // the host, which notes it so at shut-down and reopens it next time.
    if (!front_.Quitting())
        panel_.Close();
}

} // namespace pagehost

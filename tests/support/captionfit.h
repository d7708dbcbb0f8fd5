// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Whether a control shows a caption whole: the text measured with the
// control's own font, placed the way the control's style places it, against
// the rectangle the style draws it in, cut to what the windows around the
// control leave visible. And whether the control draws in its window's face:
// one that keeps a face of its own is measured right but looks wrong.

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <algorithm>

namespace velmora::testing {

// Where and how a control's style draws one caption, in the control's own
// coordinates: the text is placed in `room` by `alignment` and cut at `clip`.
struct TextPlace {
    QRect room;
    QRect clip;
    Qt::Alignment alignment;
};

namespace detail {

// The widgets fill in their style options in protected members; a pointer to
// the member, taken inside a derived class, calls the widget's own code.
template <typename Widget, typename Option> Option StyleOption(const Widget& widget) {
    struct Reach : Widget {
        static auto Init() { return &Reach::initStyleOption; }
    };
    Option option;
    (widget.*Reach::Init())(&option);
    return option;
}

} // namespace detail

inline TextPlace PlaceOf(const QPushButton& button) {
    const auto option = detail::StyleOption<QPushButton, QStyleOptionButton>(button);
    const QRect room =
        button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    return {room, button.rect(), Qt::AlignCenter};
}

inline TextPlace PlaceOf(const QCheckBox& box) {
    const auto option = detail::StyleOption<QCheckBox, QStyleOptionButton>(box);
    const QRect room = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
    return {room, box.rect(), Qt::AlignLeft | Qt::AlignVCenter};
}

inline TextPlace PlaceOf(const QRadioButton& button) {
    const auto option = detail::StyleOption<QRadioButton, QStyleOptionButton>(button);
    const QRect room =
        button.style()->subElementRect(QStyle::SE_RadioButtonContents, &option, &button);
    return {room, button.rect(), Qt::AlignLeft | Qt::AlignVCenter};
}

inline TextPlace PlaceOf(const QLabel& label) {
    const int margin = label.margin();
    const QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    return {room, label.rect(), label.alignment()};
}

// The closed drop-down: every style draws the entry a pixel in from the left
// of the edit field and cuts it at the field.
inline TextPlace PlaceOf(const QComboBox& combo) {
    const auto option = detail::StyleOption<QComboBox, QStyleOptionComboBox>(combo);
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, &combo);
    return {field.adjusted(1, 0, -1, 0), field, option.textAlignment};
}

inline TextPlace PlaceOfTab(const QTabBar& bar, int index) {
    QStyleOptionTab option;
    struct Reach : QTabBar {
        static auto Init() { return &Reach::initStyleOption; }
    };
    (bar.*Reach::Init())(&option, index);
    const QRect room = bar.style()->subElementRect(QStyle::SE_TabBarTabText, &option, &bar);
    return {room, bar.tabRect(index), Qt::AlignCenter};
}

// A column header as it looks with the sort arrow on it, the narrowest its
// caption gets. The list scrolls sideways, so the section is measured as if
// scrolled to the header's left edge.
inline TextPlace PlaceOfSection(const QHeaderView& header, int section) {
    QStyleOptionHeaderV2 option;
    struct Reach : QHeaderView {
        static auto Init() {
            return static_cast<void (QHeaderView::*)(QStyleOptionHeader*) const>(
                &Reach::initStyleOption);
        }
        static auto InitSection() { return &Reach::initStyleOptionForIndex; }
    };
    (header.*Reach::Init())(&option);
    (header.*Reach::InitSection())(&option, section);
    option.rect = QRect(0, 0, header.sectionSize(section), header.height());
    option.sortIndicator = QStyleOptionHeader::SortDown;
    const QRect room = header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header);
    return {room, option.rect, option.textAlignment};
}

// Where `widget`'s top left corner lies in its window.
inline QPoint PositionInWindow(const QWidget& widget) {
    return widget.isWindow() ? QPoint() : widget.mapTo(widget.window(), QPoint(0, 0));
}

// What of `control` can be seen: its own rectangle cut by every widget it
// sits in, in the control's coordinates.
inline QRect VisibleRect(const QWidget& control) {
    const QPoint origin = PositionInWindow(control);
    QRect visible = control.rect();
    for (const QWidget* w = control.parentWidget(); w;
         w = w->isWindow() ? nullptr : w->parentWidget())
        visible &= w->rect().translated(PositionInWindow(*w) - origin);
    return visible;
}

// Where `text` is drawn in `control`, in the control's coordinates.
inline QRect DrawnRect(const QWidget& control, const QString& text, const TextPlace& place) {
    const QFontMetrics metrics(control.font());
    const QSize size(std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).width()),
                     metrics.height());
    return QStyle::alignedRect(control.layoutDirection(), place.alignment, size, place.room);
}

// "" when `text` shows whole; otherwise where it is drawn and what is seen.
inline QString CutCaption(const QWidget& control, const QString& text, const TextPlace& place) {
    const QRect drawn = DrawnRect(control, text, place);
    const QRect shown = place.clip & VisibleRect(control);
    if (shown.contains(drawn))
        return {};
    return QStringLiteral(
               "\"%1\" in %2 %3pt: needs x %4..%5, y %6..%7; visible x %8..%9, y %10..%11")
        .arg(text, QFontInfo(control.font()).family())
        .arg(control.font().pointSizeF())
        .arg(drawn.left())
        .arg(drawn.right())
        .arg(drawn.top())
        .arg(drawn.bottom())
        .arg(shown.left())
        .arg(shown.right())
        .arg(shown.top())
        .arg(shown.bottom());
}

// "" when `control` draws in its window's face (a narrowed width of it
// included); otherwise the two faces.
inline QString ForeignFace(const QWidget& control) {
    const QString own = QFontInfo(control.font()).family();
    const QString window = QFontInfo(control.window()->font()).family();
    if (own == window)
        return {};
    return QStringLiteral("%1: drawn in %2, its window in %3")
        .arg(control.objectName(), own, window);
}

// Every caption `control` shows, each one checked: a drop-down's every entry,
// a tab control's every tab, a list's every column header, or the control's
// own text. Returns, one a line, each caption that is cut and the control's
// face when it is not its window's.
inline QStringList CaptionFaults(const QWidget& control) {
    QStringList cuts;
    if (QString foreign = ForeignFace(control); !foreign.isEmpty())
        cuts << foreign;
    const auto check = [&](const QWidget& drawnBy, const QString& text, const TextPlace& place) {
        if (QString cut = CutCaption(drawnBy, text, place); !cut.isEmpty())
            cuts << QStringLiteral("%1: %2").arg(control.objectName(), cut);
    };
    if (const auto* combo = qobject_cast<const QComboBox*>(&control)) {
        for (int i = 0; i < combo->count(); ++i)
            check(*combo, combo->itemText(i), PlaceOf(*combo));
    } else if (const auto* tabs = qobject_cast<const QTabWidget*>(&control)) {
        const QTabBar& bar = *tabs->tabBar();
        for (int i = 0; i < bar.count(); ++i)
            check(bar, bar.tabText(i), PlaceOfTab(bar, i));
    } else if (const auto* list = qobject_cast<const QTreeView*>(&control)) {
        const QHeaderView& header = *list->header();
        const QAbstractItemModel& model = *header.model();
        for (int i = 0; i < header.count(); ++i)
            check(header, model.headerData(i, Qt::Horizontal).toString(),
                  PlaceOfSection(header, i));
    } else if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        check(*button, button->text(), PlaceOf(*button));
    } else if (const auto* box = qobject_cast<const QCheckBox*>(&control)) {
        check(*box, box->text(), PlaceOf(*box));
    } else if (const auto* radio = qobject_cast<const QRadioButton*>(&control)) {
        check(*radio, radio->text(), PlaceOf(*radio));
    } else if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        check(*label, label->text(), PlaceOf(*label));
    } else {
        cuts << QStringLiteral("%1: no way to measure a %2")
                    .arg(control.objectName(), control.metaObject()->className());
    }
    return cuts;
}

} // namespace velmora::testing

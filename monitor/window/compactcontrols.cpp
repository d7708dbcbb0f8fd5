// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "compactcontrols.h"

#include <QApplication>
#include <QComboBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include "closerletters.h"

namespace {

constexpr int kArrowWidth = 9; // an 8-pixel arrow and half a pixel either side
constexpr int kArrowGap = 2;   // keeps an entry's last letter off the arrow

// The window's own style underneath, with the captions of narrow controls
// allowed the whole inside of them.
class CompactStyle final : public QProxyStyle {
  public:
    CompactStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
            return QProxyStyle::subControlRect(control, option, part, widget);
        const int frame = proxy()->pixelMetric(PM_ComboBoxFrameWidth, option, widget);
        const QRect inside = option->rect.adjusted(frame, frame, -frame, -frame);
        const QRect rect = part == SC_ComboBoxArrow
                               ? QRect(inside.right() - kArrowWidth + 1, inside.top(), kArrowWidth,
                                       inside.height())
                               : inside.adjusted(1, 0, -(kArrowWidth + kArrowGap), 0);
        return visualRect(option->direction, option->rect, rect);
    }

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        if (element != SE_PushButtonContents)
            return QProxyStyle::subElementRect(element, option, widget);
        const int frame = proxy()->pixelMetric(PM_DefaultFrameWidth, option, widget);
        return option->rect.adjusted(frame, frame, -frame, -frame);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButton || !button)
            return QProxyStyle::drawControl(element, option, painter, widget);
        // The base styles place the caption by their own contents rectangle,
        // not by the one above: the button is drawn here in their order.
        proxy()->drawControl(CE_PushButtonBevel, button, painter, widget);
        QStyleOptionButton label = *button;
        label.rect = proxy()->subElementRect(SE_PushButtonContents, button, widget);
        proxy()->drawControl(CE_PushButtonLabel, &label, painter, widget);
        if (button->state & State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(*button);
            focus.rect = proxy()->subElementRect(SE_PushButtonFocusRect, button, widget);
            proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
        }
    }
};

void UseCompactStyle(QWidget& control) {
    // The control holds the style; should it go first, the control falls back
    // to the application's.
    auto* style = new CompactStyle;
    style->setParent(&control);
    control.setStyle(style);
}

int CaptionRoom(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
}

// The styles draw the closed drop-down's entry a pixel in from the left of the
// edit field and cut it at the field's right.
int EntryRoom(const QComboBox& combo) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, &combo);
    return field.width() - 1;
}

} // namespace

void MakeCompact(QPushButton& button) {
    UseCompactStyle(button);
    DrawLettersCloserToFit(button, {button.text()}, CaptionRoom(button));
}

void MakeCompact(QComboBox& combo) {
    UseCompactStyle(combo);
    QStringList entries;
    for (int i = 0; i < combo.count(); ++i)
        entries << combo.itemText(i);
    DrawLettersCloserToFit(combo, entries, EntryRoom(combo));
}

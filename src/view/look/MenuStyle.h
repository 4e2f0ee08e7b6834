#pragma once
// Every menu of the program drawn one way, in the colours of the current
// theme (ThemeColors.Main): a 22-pixel strip of the face colour on the left
// for pictures and check marks, the menu colour behind the captions, a
// silver bar with a grey picture box under the selected item, grey captions
// for disabled items, a grey and white double line for a separator. The
// caption loses its first "&" only ("&&" shows one "&"), and the key text
// stands right-aligned 12 pixels from the edge.
//
// The style is a proxy of the application's own style; everything but menu
// items is left to it.
#include <QProxyStyle>

class MenuStyle : public QProxyStyle {
public:
    MenuStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

    // The caption as drawn: without its first "&".
    static QString shownCaption(const QString& caption);
};

// Makes MenuStyle the application's style once; later calls do nothing.
void installMenuStyle();

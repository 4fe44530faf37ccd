#pragma once
// The caption panel: a small bar that consists of nothing but a title bar, flush with the
// bottom-left corner of the show's window, whose title is the caption of the current slide.
// We draw the title bar ourselves, so it looks the same with or without a window manager.
//
// Its width is 235 dialog units of a 12-point Japanese serif, the font of its template. It is
// drawn inside the show's own window, whatever hosts the show (full screen on X11 or Wayland, a
// preview, a screen-saver host's window): Wayland cannot place a window of its own, and a
// window of its own could take the activation from the show (losing it would end the show).
// Input over it that it does not use is the show's. It deletes itself when it is closed: by
// Escape while it has the keyboard focus, by the owner, or when the owner goes.

#include <QFont>
#include <QString>
#include <QWidget>

class CCaptionPanel : public QWidget {
public:
    // `owner` is the slide window. `mayTakeFocus`: a click may give the panel the keyboard focus
    // (only where losing the activation ends nothing, as in the preview).
    CCaptionPanel(QWidget* owner, bool mayTakeFocus);

    // Places the panel at the bottom-left corner of its owner, at its template's size; called
    // again when the owner's size changes.
    void Create();
    void SetWindowText(const QString& caption);

    // The template's font and the panel's size in pixels for it.
    static QFont DialogFont();
    static QSize PanelSize(const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QFont m_font;
    QString m_caption;
    bool m_bMayTakeFocus;
};

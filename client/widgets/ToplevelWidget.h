#pragma once

#include <QFrame>

class QSizeGrip;

// The base of the client's main window and of every dialog window. It paints
// its background through the widget style, so the application style sheet's
// rule for ToplevelWidget (or for a subclass by its class name) gives the
// window its background, border and corners. It keeps a size grip in its
// bottom-right corner, holds one central widget that fills it, and can carry a
// footer along its bottom edge. The platform's title bar stays; the window's
// own title-bar band is zero-high.
class ToplevelWidget : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(int borderRadius READ borderRadius WRITE setBorderRadius)
    Q_PROPERTY(int titlebarHeight READ titlebarHeight WRITE setTitlebarHeight)
    Q_PROPERTY(bool showFooter READ showFooter WRITE setShowFooter)
    Q_PROPERTY(bool canResize READ canResize WRITE setCanResize)
public:
    explicit ToplevelWidget(QWidget* parent = nullptr);
    ~ToplevelWidget() override;

    int borderRadius() const;
    // Always 0: the window's own title bar takes no room.
    int titlebarHeight() const;
    // Whether a footer widget is set, shown or not.
    bool showFooter() const;
    bool canResize() const;

    QWidget* footerWidget() const;
    // Makes footer (not null) the window's footer: a child of the window
    // along its bottom edge, with the content shrunk to make room for it.
    void setFooterWidget(QWidget* footer);

    // Moves the window (frame included) to the middle of the primary screen.
    void centreWindowOnScreen();

    // Makes widget the window's one content, filling it. A second call
    // schedules the previous content for deletion; the size grip, the footer
    // and widget itself are kept.
    virtual void setCentralWidget(QWidget* widget);

public slots:
    void setBorderRadius(int radius);
    // Ignored: the title-bar band stays zero-high.
    void setTitlebarHeight(int height);
    // Shows or hides the footer; nothing without one.
    void setShowFooter(bool show);
    // Off: fixed size policy and no size grip; on: the policy from before.
    void setCanResize(bool on);
    // Fixes the footer's height; it is re-placed at the next resize.
    void setFooterHeight(int height);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect footerRect() const;
    QRect titlebarRect() const;
    void updateContentMargins();

    class ToplevelWidgetPrivate;
    ToplevelWidgetPrivate* d;
};

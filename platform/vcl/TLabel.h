// A text label: placed at a fixed position inside its form and sized to
// its text. Assistive technology reads it as static text named by its
// caption (Accessibility.h).
#ifndef VCL_TLABEL_H
#define VCL_TLABEL_H

#include "Bounds.h"
#include "Graphics.h"

#include <QString>
#include <QWidget>

class TLabel : public QWidget
{
    Q_OBJECT
    VCL_BOUNDS_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TFont *Font READ Font CONSTANT)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)

public:
    Q_INVOKABLE TLabel();

    int Left() const { return x(); }
    int Top() const { return y(); }
    // Sized to the text: a label not yet shown reports the size it will take.
    int Width() const;
    int Height() const;
    const QString &Caption() const { return caption_; }
    TFont *Font() const { return font_; }
    bool ParentFont() const { return parentFont_; }

    void SetLeft(int left) { move(left, y()); }
    void SetTop(int top) { move(x(), top); }
    void SetWidth(int width) { resize(width, height()); }
    void SetHeight(int height) { resize(width(), height); }
    // Setting the text it already shows changes nothing, repaints nothing
    // and tells assistive technology nothing.
    void SetCaption(const QString &caption);
    void SetParentFont(bool parentFont) { parentFont_ = parentFont; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fontChanged();
    void requestAutoSize();
    void autoSize();

    QString caption_;
    TFont *font_;
    bool parentFont_ = true;
    bool sizePending_ = false;
};

#endif

#include "TLabel.hpp"

#include <QFontMetrics>
#include <QPainter>

TLabel::TLabel() : font_(new TFont(this))
{
    connect(font_, &TFont::Changed, this, &TLabel::fontChanged);
    setFont(font_->toQFont());
}

void TLabel::setCaption(const QString &caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    autoSize();
    update();
}

QSize TLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(caption_), metrics.height()};
}

void TLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Graphics::ColorToRGB(font_->Color()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption_);
}

void TLabel::fontChanged()
{
    setFont(font_->toQFont());
    autoSize();
    update();
}

void TLabel::autoSize()
{
    const QSize size = sizeHint();
    if (size != this->size())
        resize(size);
}

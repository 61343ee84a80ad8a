#include "TLabel.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

TLabel::TLabel() : font_(new TFont(this))
{
    connect(font_, &TFont::changed, this, &TLabel::fontChanged);
    setFont(font_->toQFont());
}

void TLabel::SetCaption(const QString &caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    requestAutoSize();
    update();
    // The caption is the label's name to assistive technology, which is told
    // of the change; with none listening there is nothing to tell.
    if (QAccessible::isActive()) {
        QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&nameChanged);
    }
}

int TLabel::Width() const
{
    return sizePending_ ? sizeHint().width() : width();
}

int TLabel::Height() const
{
    return sizePending_ ? sizeHint().height() : height();
}

QSize TLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(caption_), metrics.height()};
}

void TLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Graphics::toQColor(font_->Color()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption_);
}

bool TLabel::event(QEvent *event)
{
    // Polished just before it is first shown, when the layout is complete;
    // shown again after changes made while it was hidden.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) && sizePending_)
        autoSize();
    return QWidget::event(event);
}

void TLabel::fontChanged()
{
    setFont(font_->toQFont());
    requestAutoSize();
    update();
}

void TLabel::requestAutoSize()
{
    // While a layout builds a hidden label, its font and text change several
    // times over; measuring each passing font would load faces for nothing.
    if (isVisible())
        autoSize();
    else
        sizePending_ = true;
}

void TLabel::autoSize()
{
    sizePending_ = false;
    const QSize size = sizeHint();
    if (size != this->size())
        resize(size);
}

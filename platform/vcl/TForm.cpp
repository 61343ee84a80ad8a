#include "TForm.h"

#include "LayoutReader.h"

#include <QEvent>

TForm::TForm() : frame_(this), client_(new QWidget), font_(new TFont(this))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setWidget(client_);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    client_->setAutoFillBackground(false);
    client_->resize(0, 0);
    SetColor(color_);
    setFont(font_->toQFont());
    connect(font_, &TFont::changed, this, [this] { setFont(font_->toQFont()); });
}

int TForm::Width() const
{
    return frameGeometry().width();
}

int TForm::Height() const
{
    return frameGeometry().height();
}

void TForm::SetWidth(int width)
{
    outerSize_.setWidth(width);
    if (outerSize_.height() < 0)
        outerSize_.setHeight(height());
    applyOuterSize();
}

void TForm::SetHeight(int height)
{
    outerSize_.setHeight(height);
    if (outerSize_.width() < 0)
        outerSize_.setWidth(width());
    applyOuterSize();
}

void TForm::SetColor(Graphics::TColor color)
{
    color_ = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Graphics::toQColor(color));
    setPalette(palette);
}

void TForm::insertComponent(QObject *component)
{
    auto *control = qobject_cast<QWidget *>(component);
    if (!control) {
        component->setParent(this);
        return;
    }
    control->setParent(client_);
    control->installEventFilter(this);
    // A control that takes its parent's font (ParentFont, by name like any
    // stored property) gets the form's.
    if (control->property("ParentFont").toBool()) {
        if (auto *font = control->property("Font").value<TFont *>())
            font->assign(*font_);
    }
    updateClientExtent();
}

void TForm::completeCreation()
{
    QString error;
    const auto layout = readClassLayout(*metaObject(), &error);
    if (!layout || !buildFromLayout(*layout, &error))
        qFatal("%s: %s", metaObject()->className(), qPrintable(error));
    onCreate_(this);
}

bool TForm::buildFromLayout(const LayoutObject &layout, QString *error)
{
    return applyLayout(this, layout, [this](QObject *component) { insertComponent(component); }, error);
}

bool TForm::event(QEvent *event)
{
    // Until the window is framed its outer size is its inner one; once the
    // frame is known the inner size is made smaller by it, once: later the
    // size is the user's.
    if (frame_.changed(event) && outerSize_.isValid() && !framedOuterSize_) {
        framedOuterSize_ = true;
        applyOuterSize();
    }
    return QScrollArea::event(event);
}

bool TForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        updateClientExtent();
    return QScrollArea::eventFilter(watched, event);
}

void TForm::applyOuterSize()
{
    const QMargins frame = frame_.margins();
    resize(outerSize_.width() - frame.left() - frame.right(), outerSize_.height() - frame.top() - frame.bottom());
}

void TForm::updateClientExtent()
{
    // Controls keep their places; the scrolled range reaches from the
    // client area's origin to the far edge of the farthest control.
    QSize extent(0, 0);
    for (const QObject *child : client_->children()) {
        if (const auto *control = qobject_cast<const QWidget *>(child))
            extent = extent.expandedTo({control->x() + control->width(), control->y() + control->height()});
    }
    if (client_->size() != extent)
        client_->resize(extent);
}

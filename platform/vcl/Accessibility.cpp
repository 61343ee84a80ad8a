#include "Accessibility.h"

#include "TForm.h"
#include "TLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace {

// A form is a top-level window named by its caption. It is a scroll area
// underneath, so its children are a scroll area's: the viewport, and the
// scroll bars and their corner only while they show.
class AccessibleForm : public QAccessibleWidget
{
public:
    explicit AccessibleForm(TForm *form) : QAccessibleWidget(form, QAccessible::Window) {}

    QString text(QAccessible::Text kind) const override
    {
        // The caption also while minimised, when a window would otherwise
        // go by its icon text, which forms do not have.
        if (kind == QAccessible::Name)
            return form()->Caption();
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return int(shownChildren().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QWidgetList children = shownChildren();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        return int(shownChildren().indexOf(qobject_cast<QWidget *>(child->object())));
    }

private:
    TForm *form() const { return static_cast<TForm *>(widget()); }

    QWidgetList shownChildren() const
    {
        const TForm *area = form();
        QWidgetList children{area->viewport()};
        for (const QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            // The toolkit keeps each bar in a container of its own.
            if (bar->isVisibleTo(area) && bar->parentWidget() != area)
                children.append(bar->parentWidget());
        }
        if (QWidget *corner = area->cornerWidget(); corner && corner->isVisibleTo(area))
            children.append(corner);
        return children;
    }
};

// A label reads as static text whose name is its caption, exactly.
class AccessibleLabel : public QAccessibleWidget
{
public:
    explicit AccessibleLabel(TLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const TLabel *>(widget())->Caption();
        return QAccessibleWidget::text(kind);
    }
};

// Asked for each class of an object from the most derived up, so classes
// derived from these are covered too.
QAccessibleInterface *accessibleComponent(const QString &className, QObject *object)
{
    if (className == QLatin1String(TLabel::staticMetaObject.className()))
        return new AccessibleLabel(static_cast<TLabel *>(object));
    if (className == QLatin1String(TForm::staticMetaObject.className()))
        return new AccessibleForm(static_cast<TForm *>(object));
    return nullptr;
}

} // namespace

void registerAccessibleComponents()
{
    QAccessible::installFactory(accessibleComponent);
}

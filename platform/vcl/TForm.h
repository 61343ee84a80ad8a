// A top-level window whose controls sit at fixed places on a client area
// that scrolls when the window is smaller than the controls need.
#ifndef VCL_TFORM_H
#define VCL_TFORM_H

#include "Bounds.h"
#include "Classes.h"
#include "Graphics.h"
#include "WindowFrame.h"

#include <QScrollArea>
#include <QSize>

struct LayoutObject;

class TForm : public QScrollArea
{
    Q_OBJECT
    // Place and size of the whole window, frame included.
    VCL_BOUNDS_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(Graphics::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(TFont *Font READ Font CONSTANT)
    Q_PROPERTY(TNotifyEvent OnCreate READ OnCreate WRITE SetOnCreate)
    // The layout's design resolution. The toolkit's device-independent
    // pixels already scale a 96-dpi layout, so these are kept, not applied.
    Q_PROPERTY(int PixelsPerInch MEMBER pixelsPerInch_)
    Q_PROPERTY(int TextHeight MEMBER textHeight_)

public:
    TForm();

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const;
    int Height() const;
    QString Caption() const { return windowTitle(); }
    Graphics::TColor Color() const { return color_; }
    TFont *Font() const { return font_; }
    TNotifyEvent OnCreate() const { return onCreate_; }

    void SetLeft(int left) { move(left, y()); }
    void SetTop(int top) { move(x(), top); }
    void SetWidth(int width);
    void SetHeight(int height);
    void SetCaption(const QString &caption) { setWindowTitle(caption); }
    void SetColor(Graphics::TColor color);
    void SetOnCreate(const TNotifyEvent &handler) { onCreate_ = handler; }

    // Completes the form once its class is constructed: creates its
    // components from the stored layout its class names with
    // Q_CLASSINFO("Layout", "<resource path>"), then raises OnCreate. A
    // layout that is missing or does not fit ends the process with the
    // reason, since the form cannot be built.
    void completeCreation();

    // Builds this form from a parsed layout: its properties, components and
    // handlers (LayoutReader.h). False, with a message, when it does not fit.
    bool buildFromLayout(const LayoutObject &layout, QString *error);

    QWidget *clientArea() const { return client_; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes ownership of a component created for this form: controls go on
    // the client area, everything else is owned by the form itself.
    void insertComponent(QObject *component);
    void applyOuterSize();
    void updateClientExtent();

    WindowFrame frame_; // first: events reach the form while it is built
    QWidget *client_;
    TFont *font_;
    Graphics::TColor color_ = Graphics::clBtnFace;
    QSize outerSize_;
    bool framedOuterSize_ = false;
    TNotifyEvent onCreate_;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
};

#endif

// Colours and fonts as a stored layout names them.
#ifndef VCL_GRAPHICS_H
#define VCL_GRAPHICS_H

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

namespace Graphics {
Q_NAMESPACE

// System colours, resolved against the toolkit's palette when used.
enum TColor { clBtnFace, clWindowText };
Q_ENUM_NS(TColor)

// Text in this toolkit is Unicode; a character set only names intent.
enum TFontCharset { DEFAULT_CHARSET };
Q_ENUM_NS(TFontCharset)

enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_FLAG_NS(TFontStyles)

QColor toQColor(TColor color);

// Faces that stand in for fonts the layouts name where those are missing.
void registerFontSubstitutes();

} // namespace Graphics

Q_DECLARE_OPERATORS_FOR_FLAGS(Graphics::TFontStyles)

// A font description. Height follows the layout's convention: negative is
// the character height in pixels, positive the cell height.
class TFont : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(Graphics::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(Graphics::TFontCharset Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(Graphics::TFontStyles Style READ Style WRITE SetStyle)

public:
    explicit TFont(QObject *parent = nullptr);

    QString Name() const { return name_; }
    int Height() const { return height_; }
    Graphics::TColor Color() const { return color_; }
    Graphics::TFontCharset Charset() const { return charset_; }
    Graphics::TFontStyles Style() const { return style_; }

    void SetName(const QString &name);
    void SetHeight(int height);
    void SetColor(Graphics::TColor color);
    void SetCharset(Graphics::TFontCharset charset);
    void SetStyle(Graphics::TFontStyles style);

    void assign(const TFont &source);

    QFont toQFont() const;

signals:
    void changed();

private:
    QString name_ = QStringLiteral("MS Sans Serif");
    int height_ = -11;
    Graphics::TColor color_ = Graphics::clWindowText;
    Graphics::TFontCharset charset_ = Graphics::DEFAULT_CHARSET;
    Graphics::TFontStyles style_;
};

#endif

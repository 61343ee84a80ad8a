#include "Graphics.h"

#include <QGuiApplication>
#include <QPalette>

#include <cstdlib>
#include <limits>

namespace Graphics {

QColor toQColor(TColor color)
{
    const QPalette palette = QGuiApplication::palette();
    switch (color) {
    case clBtnFace:
        return palette.color(QPalette::Button);
    case clWindowText:
        return palette.color(QPalette::WindowText);
    }
    return palette.color(QPalette::WindowText);
}

void registerFontSubstitutes()
{
    // Carlito is metric-compatible with Calibri, so text measures the same.
    QFont::insertSubstitution(QStringLiteral("Calibri"), QStringLiteral("Carlito"));
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("DejaVu Sans")});
}

} // namespace Graphics

TFont::TFont(QObject *parent) : QObject(parent) {}

void TFont::SetName(const QString &name)
{
    if (name_ == name)
        return;
    name_ = name;
    emit changed();
}

void TFont::SetHeight(int height)
{
    if (height_ == height)
        return;
    height_ = height;
    emit changed();
}

void TFont::SetColor(Graphics::TColor color)
{
    if (color_ == color)
        return;
    color_ = color;
    emit changed();
}

void TFont::SetCharset(Graphics::TFontCharset charset)
{
    charset_ = charset;
}

void TFont::SetStyle(Graphics::TFontStyles style)
{
    if (style_ == style)
        return;
    style_ = style;
    emit changed();
}

void TFont::assign(const TFont &source)
{
    name_ = source.name_;
    height_ = source.height_;
    color_ = source.color_;
    charset_ = source.charset_;
    style_ = source.style_;
    emit changed();
}

QFont TFont::toQFont() const
{
    QFont font(name_);
    // Both conventions come out as the pixel size here: the toolkit sizes
    // fonts by character height, and only that kind appears in layouts.
    // The height of the most negative int has no int of its size: the
    // largest stands in.
    if (height_ != 0)
        font.setPixelSize(height_ == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : std::abs(height_));
    font.setBold(style_.testFlag(Graphics::fsBold));
    font.setItalic(style_.testFlag(Graphics::fsItalic));
    font.setUnderline(style_.testFlag(Graphics::fsUnderline));
    font.setStrikeOut(style_.testFlag(Graphics::fsStrikeOut));
    return font;
}

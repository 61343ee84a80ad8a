// The place and size of a visible component, the properties by which a
// stored layout places it. A class that declares them with
// VCL_BOUNDS_PROPERTIES defines Left(), Top(), Width() and Height() and
// their Set... setters.
#ifndef VCL_BOUNDS_H
#define VCL_BOUNDS_H

#include <QObject>

#define VCL_BOUNDS_PROPERTIES                         \
    Q_PROPERTY(int Left READ Left WRITE SetLeft)      \
    Q_PROPERTY(int Top READ Top WRITE SetTop)         \
    Q_PROPERTY(int Width READ Width WRITE SetWidth)   \
    Q_PROPERTY(int Height READ Height WRITE SetHeight)

#endif

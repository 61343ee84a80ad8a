// How the components are seen by assistive technology through the
// desktop's accessibility interface (AT-SPI on Linux, UI Automation on
// Windows): a form as a window named by its caption, a label as static
// text that reads its caption, at the place it is drawn.
#ifndef VCL_ACCESSIBILITY_H
#define VCL_ACCESSIBILITY_H

// Makes the toolkit describe forms and labels so; once is enough.
void registerAccessibleComponents();

#endif

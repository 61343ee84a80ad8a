// The listing's own words in the user's language: where a port's device
// comes from, a device's state, what a pseudo-terminal is. The listing
// says them in English, as comtest-ports prints them; a text this does not
// know, such as a state the listing comes to say later, is shown as the
// listing gives it.
#ifndef PORTSWINDOW_LISTINGWORDS_H
#define PORTSWINDOW_LISTINGWORDS_H

#include <QString>

namespace ListingWords {

QString source(const QString &source);
QString state(const QString &state);
QString description(const QString &description);

} // namespace ListingWords

#endif

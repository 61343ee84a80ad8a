// How udev names a USB adapter, and which of its rules name one: the
// by-id link it makes for an adapter's tty (60-serial.rules, from the
// usb_id builtin's ID_SERIAL), and the lines of a rules file that match a
// USB device by its PRODUCT or its idVendor and idProduct. Text alone, so
// that a name can be read back and a rule matched without udev.
#ifndef PORT_UDEVNAMES_H
#define PORT_UDEVNAMES_H

#include <QList>
#include <QString>

#include <optional>

// The ID_SERIAL a by-id link names, "FTDI_FT232R_USB_UART_A10K3J2B" of
// .../by-id/usb-FTDI_FT232R_USB_UART_A10K3J2B-if00-port0; nothing for a
// name that is no by-id link of a USB adapter.
std::optional<QString> byIdSerial(const QString &name);

// The ID_SERIAL udev gives a USB device: its maker's, its product's and its
// serial number's strings as udev makes them fit for a name (blanks as one
// "_", other characters but letters, digits and #+-.:=@_ as "_"), the IDs
// where it has no strings.
QString udevSerial(const QString &manufacturer, const QString &product, const QString &serial, const QString &usbId);

// The numbers of the lines of a rules file that match a USB device: by
// ENV{PRODUCT}=="403/6001/*" against its PRODUCT ("403/6001/400"), or by
// ATTR(S){idVendor} and ATTR(S){idProduct} both, as udev's patterns match
// (*, ?, [...] and | alternatives). What else a line tests is not looked
// at; comments are passed over.
QList<int> rulesNaming(const QString &rules, const QString &product, const QString &usbId);

#endif

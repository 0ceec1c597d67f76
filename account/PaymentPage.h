#pragma once

#include <QByteArray>
#include <QString>

// The payment page of a wallet order: the order's pay text in a small HTML file that the
// browser opens to complete the payment.
namespace paymentpage {

// The page's bytes: the pay text as the back end gave it, between the body tags.
QByteArray html(const QString &payInfo);

// Writes the page into `folder` as "brellonpay_<msecs>.html", or "brellonpay_<msecs>_<n>.html"
// when that name is taken; an existing file is never written over. The folder is made when
// missing and kept for the user alone (0700); a folder that is a symbolic link is refused. Once
// the page is written, the older pages there are removed. Returns the page's path, or an empty
// text when it could not be written.
QString write(const QString &folder, const QString &payInfo, qint64 msecs);

} // namespace paymentpage

// The utility's pictures, drawn rather than shipped as files.
#pragma once

#include <QPixmap>
#include <QSize>

namespace orvx::utility {

// The logo: a module with its terminals and the product's name.
QPixmap utilityLogo(QSize size);

}  // namespace orvx::utility

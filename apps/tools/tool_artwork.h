// The tools' picture (Image1), drawn rather than shipped as a file.
#pragma once

#include <QPixmap>
#include <QSize>

namespace orvx::tools {

// A memory chip on a module's board.
QPixmap toolPicture(QSize size);

}  // namespace orvx::tools

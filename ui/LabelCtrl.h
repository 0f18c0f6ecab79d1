// CLabelCtrl: a plain child window showing one text, word-wrapped inside its rectangle less
// 10 pixels left and right and 5 top and bottom, on its parent's background (the image-math
// tool's formula strip). User-interface thread only.
#pragma once

#include <QLabel>

namespace ui {

class CLabelCtrl : public QLabel
{
public:
    CLabelCtrl(unsigned id, QWidget* parent);
};

} // namespace ui

// The program's icon: a database drum, an exchange sheet and an arrow each way between them, the
// palette bitmap's picture (drawn in icons/vuzazuz.svg), as an icon file of PNG images from 16 to
// 256 pixels. RegisterMainIcon makes it findable as the resource MAINICON, which windows without
// an icon of their own show; calling it again does nothing more. Main thread only.
#pragma once

namespace vuzazuz {

void RegisterMainIcon();

}  // namespace vuzazuz

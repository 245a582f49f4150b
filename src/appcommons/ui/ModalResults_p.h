// The results with which the task windows end their modal loop.
#pragma once

inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

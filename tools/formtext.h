// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The readable text form of a window description, as kept in the source tree:
//
//   object Form1: TForm1
//     Left = 520
//     Caption = 'Form1'
//     OnClick = Button1Click
//     object PaintBox1: TPaintBox
//     end
//   end
//
// Values: integers, 'quoted strings' ('' for a quote, #NN for any other byte
// outside printable ASCII), True/False, and identifiers.
//
// Only the build's tools and the tests read and write this form; the program
// itself reads the binary stream alone.
#pragma once

#include <string>
#include <string_view>

#include "formstream.h"

namespace forms {

// Throws EReadError with the line number.
FormObject parseFormText(std::string_view text);
std::string printFormText(const FormObject& root);

}  // namespace forms

// The emitters of the typed-class generator: one per kind of class, each writing the
// declarations of its classes into a unit's header and their accessors into the unit's sources.
#pragma once

#include "tools/typedgen/typedgen_model.h"

#include <map>
#include <string>

namespace vk::typedgen {

// File name (inside the output folder, "/" between folders) -> content.
using TFiles = std::map<std::string, std::string>;

// "// text" lines at AIndent, words wrapped at the column limit.
void Comment(std::string& AOut, int AIndent, const std::string& AText);

std::string Quote(const std::string& AText);

// "class AName" and ASuffix (";" for a declaration), laid out as clang-format lays it out.
std::string ClassName(const std::string& AName, const std::string& ASuffix);

// "segment", "composite data type", ... for comments.
const char* KindWord(TClassKind AKind);

// The first line of every generated file. ARegenerate says how to run the generator again.
std::string Banner(std::string_view ACommentStart, const TModel& AModel);

// Every file of the model's three units, and "sources.cmake" listing their sources.
TFiles EmitModel(const TModel& AModel);

} // namespace vk::typedgen

// Runs the checks written from the definitions of each version whose typed classes of every
// structure this build has (version_check.h), all linked into this one program: every reader
// must reach the element that the definitions place at its position and name, every data type
// class must build its node, every message class its message, and the corpus samples of the
// version must read through the typed classes as through HL7 paths.
#include "tests/typed/version_check.h"

#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Paths.h"
#include "engine/VKHL7Read.h"
#include "tests/support/libraries.h"
#include "value/vkFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace vk::versioncheck {

std::vector<const TVersionCheck*>& Versions() {
  static std::vector<const TVersionCheck*> versions;
  return versions;
}

namespace {

const std::filesystem::path kSource = VK_SOURCE_DIR;

std::vector<std::string> VersionNames() {
  std::vector<std::string> names;
  for (const TVersionCheck* version : Versions()) names.emplace_back(version->Version);
  std::sort(names.begin(), names.end());
  return names;
}

// The name of the definition a node was built from.
std::string DefinitionOf(TVKValue* ANode) {
  TVKHL7Object* object = AsHL7Object(ANode);
  std::string scratch;
  return object ? std::string(DefinitionName(object->GetTypeObject(), scratch)) : std::string();
}

// The name path of an element by positions, down ADepth levels of first components: "5(1)/1/1".
std::string PositionPath(const TElementCheck& AElement, int ADepth) {
  std::string path = std::to_string(AElement.Position) + (AElement.Repeating ? "(1)" : "");
  for (int i = 1; i < ADepth; ++i) path += "/1";
  return path;
}

class VersionCheckTest : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    test::LoadShippedLibraries({GetParam()});
    for (const TVersionCheck* version : Versions())
      if (version->Version == GetParam()) FVersion = version;
    ASSERT_NE(FVersion, nullptr);
    FDigits = DotlessVersion(GetParam());
  }

  const TClassCheck* FindClass(char AKind, std::string_view ACode) const {
    for (const TClassCheck* c : FVersion->Classes)
      if (c->Kind == AKind && c->Code == ACode) return c;
    return nullptr;
  }

  const TVersionCheck* FVersion = nullptr;
  std::string FDigits;
};

// The element's reader reaches the child at its position and of its name, of its type; its
// count counts it; the readers of its first components reach the value at their positions, and
// a text written through them is that value's.
void CheckElement(TVKHL7Object& ASubject, const TClassCheck& AClass,
                  const TElementCheck& AElement) {
  SCOPED_TRACE(std::string(AElement.Key));
  const std::string key(AElement.Key);
  if (AElement.AnyType) {
    // An element of any type has no node until one is stored: store one by key.
    auto value = std::make_unique<TVKHL7Value>();
    const bool stored = !(AElement.Repeating ? ASubject.SetArrayObject(key, 0, std::move(value))
                                             : ASubject.SetObject(key, std::move(value)));
    ASSERT_TRUE(stored) << "no element " << key;
  }
  TProbe probe;
  AClass.Probe(ASubject, AElement.Position, probe);
  ASSERT_NE(probe.Read, nullptr);
  EXPECT_EQ(probe.Read, ASubject.GetValue(PositionPath(AElement, 1), true))
      << "not the element at position " << AElement.Position;
  EXPECT_EQ(probe.Read, AElement.Repeating ? ASubject.GetOrCreateArrayObject(key, 0)
                                           : ASubject.GetOrCreateObject(key));
  if (AElement.FirstDepth == 1) {
    EXPECT_NE(AsHL7Value(probe.Read), nullptr) << "a primitive element";
  } else if (!AElement.AnyType) {
    EXPECT_EQ(DefinitionOf(probe.Read), AElement.Type);
  }
  EXPECT_EQ(probe.Count, AElement.Repeating ? 1 : -1);
  if (AElement.FirstDepth > 0) {
    TVKValue* primitive = AElement.FirstDepth == 1 ? probe.Read : probe.First;
    ASSERT_NE(AsHL7Value(primitive), nullptr);
    const std::string text = "v" + std::to_string(AElement.Position);
    TVKHL7PrimitiveView(primitive).SetAsString(text);
    const std::string path = PositionPath(AElement, AElement.FirstDepth);
    TVKValue* generic = ASubject.GetValue(path, true);
    EXPECT_EQ(generic, primitive) << "not the value at " << path;
    EXPECT_EQ(generic ? generic->GetAsString() : std::string(), text);
  }
}

// What the readers of the element at APosition of AClass give on ANode.
TProbe Probe(TVKHL7Object& ANode, const TClassCheck& AClass, int APosition) {
  TProbe probe;
  AClass.Probe(ANode, APosition, probe);
  return probe;
}

TEST_P(VersionCheckTest, DataTypesSegmentsAndGroupsHaveTheElementsOfTheirDefinitions) {
  int checked = 0;
  for (const TClassCheck* c : FVersion->Classes) {
    if (c->Kind == 'M') continue;
    SCOPED_TRACE(std::string(c->Class));
    if (c->MakeOwned) {
      // TVKOwned builds the type's node: a value, or a composite with its components.
      std::unique_ptr<TVKValue> owned = c->MakeOwned();
      if (c->Kind == 'B') {
        EXPECT_NE(AsHL7Value(owned.get()), nullptr);
      } else {
        ASSERT_NE(AsHL7Object(owned.get()), nullptr);
        EXPECT_EQ(DefinitionOf(owned.get()), c->Code);
        EXPECT_EQ(AsHL7Object(owned.get())->Count(), int(c->Elements.size()));
      }
    }
    if (c->Elements.empty()) continue;
    TVKHL7Definition* definition = HL7Library().GetType(c->Code, FDigits, {});
    ASSERT_NE(definition, nullptr);
    std::unique_ptr<TVKValue> node = HL7Library().CreateObject(definition);
    TVKHL7Object* object = AsHL7Object(node.get());
    ASSERT_NE(object, nullptr);
    object->ImplementType(definition);
    for (const TElementCheck& element : c->Elements) {
      CheckElement(*object, *c, element);
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_P(VersionCheckTest, MessageClassesBuildTheirMessagesWithTheirItems) {
  int messages = 0;
  for (const TClassCheck* c : FVersion->Classes) {
    if (c->Kind != 'M') continue;
    SCOPED_TRACE(std::string(c->Class));
    std::unique_ptr<TVKHL7Message> msg = c->MakeMessage();
    EXPECT_EQ(DefinitionOf(msg.get()), c->Code);
    EXPECT_EQ(msg->GetAsHL7().rfind("MSH|", 0), 0u) << "a default header";
    for (const TElementCheck& element : c->Elements) CheckElement(*msg, *c, element);
    ++messages;
  }
  EXPECT_GT(messages, 0);
}

TEST_P(VersionCheckTest, CorpusSamplesReadThroughTheTypedClasses) {
  const std::filesystem::path folder = kSource / "tests" / "data" / "corpus" / "er7" / GetParam();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no sample of HL7 " << GetParam();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry);
  std::sort(files.begin(), files.end());
  int samples = 0, values = 0;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string text = ReadFileBytes(file);
    const TClassCheck* message = FindClass('M', DefinitionOf(ReadMessage(text).get()));
    if (!message) continue; // a structure the version does not define
    std::unique_ptr<TVKHL7Message> typed = message->MakeMessage();
    typed->SetAsHL7(text);
    ++samples;
    // Down the readers of the structure, repetition 0 of each repeating item: each segment they
    // reach is the one the names of the items reach, and each of its fields read through the
    // readers of its first components gives what the HL7 path of its first subcomponent gives.
    auto walk = [&](auto& AWalk, TVKHL7Object& ANode, const TClassCheck& AClass,
                    const std::string& APath) -> void {
      for (const TElementCheck& element : AClass.Elements) {
        const std::string path =
            APath + std::string(element.Key) + (element.Repeating ? "(1)" : "");
        SCOPED_TRACE(path);
        TVKValue* reached = Probe(ANode, AClass, element.Position).Read;
        ASSERT_NE(AsHL7Object(reached), nullptr);
        EXPECT_EQ(reached, typed->GetValue(path, true));
        if (element.Group) {
          AWalk(AWalk, *AsHL7Object(reached), *element.Group, path + "/");
          continue;
        }
        const std::string id(element.Type);
        const TClassCheck* segment = FindClass('S', id);
        ASSERT_NE(segment, nullptr);
        for (const TElementCheck& field : segment->Elements) {
          if (field.FirstDepth == 0 || field.FirstDepth > 3 || (id == "MSH" && field.Position <= 2))
            continue;
          const std::string hl7Path = id + "-" + std::to_string(field.Position) + "-1-1";
          const std::string expected =
              ElementText(FindElement(*AsHL7Object(reached), hl7Path), *typed);
          const TProbe probe = Probe(*AsHL7Object(reached), *segment, field.Position);
          TVKValue* primitive = field.FirstDepth == 1 ? probe.Read : probe.First;
          EXPECT_EQ(TVKHL7PrimitiveView(primitive).GetAsString(), expected) << hl7Path;
          values += !expected.empty();
        }
      }
    };
    walk(walk, *typed, *message, "");
  }
  if (samples == 0) GTEST_SKIP() << "no sample of a structure of HL7 " << GetParam();
  EXPECT_GT(values, 0) << "no value read";
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionCheckTest, ::testing::ValuesIn(VersionNames()),
                         [](const ::testing::TestParamInfo<std::string>& AInfo) {
                           return "v" + DotlessVersion(AInfo.param);
                         });

// Every version the build asked for registered its checks in this program: their classes link
// together, their names apart by their version digits.
TEST(VersionCheck, EveryVersionBuiltLinksIntoOneProgram) {
  std::string built = VK_TYPED_FULL_VERSIONS;
  std::vector<std::string> expected;
  for (std::size_t start = 0; start <= built.size();) {
    const std::size_t end = std::min(built.find(',', start), built.size());
    expected.push_back(built.substr(start, end - start));
    start = end + 1;
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(VersionNames(), expected);
}

} // namespace
} // namespace vk::versioncheck

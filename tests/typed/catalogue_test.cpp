// Walks the catalogue of the typed classes (tests/data/catalogue.json) and, for every class and
// element, calls its accessors through the probes written from the catalogue at build time
// (whose compile-time checks already fixed the accessors' names and types): each reader must
// reach the node that generic access by key and by path reaches, counts must count it, writers
// must store where generic access finds the stored node, and owners must build their nodes as
// the class's kind says.
#include "tests/typed/catalogue_check.h"

#include "engine/VKHL7Definition.h"
#include "tests/support/libraries.h"
#include "value/vkFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

namespace vk::catalogue {
namespace {

const std::filesystem::path kSource = VK_SOURCE_DIR;

class CatalogueTest : public ::testing::TestWithParam<std::string> {
protected:
  static void SetUpTestSuite() {
    test::LoadShippedLibraries({"2.2", "2.4"});
    Catalogue() =
        nlohmann::json::parse(ReadFileBytes(kSource / "tests" / "data" / "catalogue.json"));
  }
  static nlohmann::json& Catalogue() {
    static nlohmann::json catalogue;
    return catalogue;
  }
};

const TClassProbe* FindClass(std::string_view AName) {
  for (const TClassProbe& probe : ClassProbes())
    if (probe.Class == AName) return &probe;
  return nullptr;
}

const TElementProbe* FindElement(std::string_view AClass, std::string_view AProperty) {
  for (const TElementProbe& probe : ElementProbes())
    if (probe.Class == AClass && probe.Property == AProperty) return &probe;
  return nullptr;
}

// A node of the class as the engine builds it from its definition: a message of the message
// class, else a generic node with its children in place.
struct TSubject {
  std::unique_ptr<TVKHL7Message> Message;
  std::unique_ptr<TVKValue> Node;
  TVKHL7Object* Object = nullptr;
};

TSubject MakeSubject(const nlohmann::json& AClass, const TClassProbe& AProbe,
                     const std::string& AVersion) {
  TSubject subject;
  if (AProbe.MakeMessage) {
    subject.Message = AProbe.MakeMessage();
    subject.Object = subject.Message.get();
    return subject;
  }
  TVKHL7Definition* definition = HL7Library().GetType(std::string(AClass["code"]), AVersion, {});
  if (!definition) return subject;
  subject.Node = HL7Library().CreateObject(definition);
  subject.Object = AsHL7Object(subject.Node.get());
  if (subject.Object) subject.Object->ImplementType(definition);
  return subject;
}

// The name of the definition a node was built from.
std::string DefinitionOf(TVKValue* ANode) {
  TVKHL7Object* object = AsHL7Object(ANode);
  std::string scratch;
  return object ? std::string(DefinitionName(object->GetTypeObject(), scratch)) : std::string();
}

void CheckOwnedNode(const nlohmann::json& AClass, const TClassProbe& AProbe) {
  if (!AProbe.MakeOwned) return;
  std::unique_ptr<TVKValue> owned = AProbe.MakeOwned();
  const std::string kind = AClass["kind"];
  if (kind == "primitive") {
    EXPECT_NE(AsHL7Value(owned.get()), nullptr);
    return;
  }
  TVKHL7Object* object = AsHL7Object(owned.get());
  ASSERT_NE(object, nullptr);
  if (kind == "composite") {
    // The components exist at once, from the definition the type's code names.
    EXPECT_EQ(object->Count(), int(AClass["count"]));
    EXPECT_EQ(object->GetTypeName(), std::string(AClass["code"]));
    EXPECT_EQ(DefinitionOf(object), std::string(AClass["code"]));
  } else {
    EXPECT_EQ(object->Count(), 0) << "a segment or group built directly has no elements";
  }
}

void CheckElement(TVKHL7Object& ASubject, const nlohmann::json& AElement,
                  const TElementProbe& AProbe) {
  const std::string key = AElement["key"];
  const bool repeating = AElement["repeating"];
  const std::string path = repeating ? key + "(1)" : key;
  if (AElement["type_class"] == "TVKValue") {
    // An element of any type has no node until one is stored: store one generically.
    auto value = std::make_unique<TVKHL7Value>();
    const bool stored = !(repeating ? ASubject.SetArrayObject(key, 0, std::move(value))
                                    : ASubject.SetObject(key, std::move(value)));
    ASSERT_TRUE(stored) << "no element " << key;
  }
  TVKValue* typed = AProbe.Read(ASubject);
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed,
            repeating ? ASubject.GetOrCreateArrayObject(key, 0) : ASubject.GetOrCreateObject(key));
  EXPECT_EQ(typed, ASubject.GetValue(path, true));
  TVKValue* read = ASubject.TVKObject::GetValue(key); // the read walk gives a list whole
  EXPECT_EQ(typed, repeating && AsArray(read) ? AsArray(read)->GetItem(0) : read);
  if (repeating) {
    EXPECT_EQ(AProbe.ReadArrayProperty(ASubject), typed);
    EXPECT_EQ(AProbe.Count(ASubject), 1);
  }
  const std::string type = AElement["type"];
  if (AsHL7Object(typed) && type.rfind("Tvk", 0) != 0) {
    EXPECT_EQ(DefinitionOf(typed), type);
  }

  ASSERT_EQ(AProbe.Write == nullptr, bool(AElement["read_only"]));
  if (!AProbe.Write) return;
  TVKValue* written = AProbe.Write(ASubject);
  ASSERT_NE(written, nullptr) << "the writer stored nothing";
  EXPECT_NE(written, typed);
  EXPECT_EQ(written, ASubject.GetValue(path, true));
  if (repeating) {
    EXPECT_EQ(AProbe.Count(ASubject), 1) << "repetition 0 is replaced, not added";
  }
}

TEST_P(CatalogueTest, EveryClassAndElementReachesTheNodesOfGenericAccess) {
  const std::string version = GetParam();
  const nlohmann::json& kinds = Catalogue()["versions"][version];
  ASSERT_FALSE(kinds.empty());
  int checked = 0;
  for (const auto& [kind, classes] : kinds.items())
    for (const nlohmann::json& entry : classes) {
      const std::string name = entry["class"];
      SCOPED_TRACE(name);
      const TClassProbe* probe = FindClass(name);
      ASSERT_NE(probe, nullptr);
      EXPECT_EQ(probe->ElementCount, int(entry["elements"].size()));
      CheckOwnedNode(entry, *probe);
      if (entry["elements"].empty()) continue;
      TSubject subject = MakeSubject(entry, *probe, version);
      ASSERT_NE(subject.Object, nullptr) << "no definition " << entry["code"];
      for (const nlohmann::json& element : entry["elements"]) {
        SCOPED_TRACE(std::string(element["property"]));
        const TElementProbe* elementProbe = FindElement(name, std::string(element["property"]));
        ASSERT_NE(elementProbe, nullptr);
        CheckElement(*subject.Object, element, *elementProbe);
        ++checked;
      }
    }
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, CatalogueTest, ::testing::Values("24", "22"));

} // namespace
} // namespace vk::catalogue

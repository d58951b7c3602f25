/*
 * Builds typed object trees on demand from a small table of type descriptions. A node gets its
 * type first and its children later, when a creating walk enters it and calls ImplementType. That
 * call reads the type's items and adds one child for each, giving object and array children their
 * own type but no content. Arrays make elements through CreateItem, one for a call that asks for
 * an index not yet there. Plain reads create nothing, so the tests can compare the tree before and
 * after a walk.
 */
#include "value/vkObject.h"

#include <gtest/gtest.h>

#include <map>

namespace vk {
namespace {

// A tiny engine: each item of a type is an object with "name", "kind" (object, array, string)
// and "type" (the name of the child type in a shared table).
struct TTypeTable {
  // The types live behind unique_ptr, so raw TVKType pointers stay valid while the map grows.
  // Nodes keep such pointers without owning the type, so the table has to outlive them.
  std::map<std::string, std::unique_ptr<TVKType>> types;
  int implementCalls = 0;

  // Adding a name again destroys the earlier type, so each name should be added before nodes point
  // to its type, and once only.
  TVKType& Add(const std::string& name) {
    auto& slot = types[name];
    slot = std::make_unique<TVKType>();
    slot->SetName(name);
    return *slot;
  }
  static void Item(TVKType& t, const char* name, const char* kind, const char* type = "") {
    auto item = std::make_unique<TVKObject>();
    item->SetString("name", name);
    item->SetString("kind", kind);
    item->SetString("type", type);
    t.GetItems().AddItem(std::move(item));
  }
};

class TTestNode : public TVKTypedObject {
public:
  explicit TTestNode(TTypeTable& ATable) : FTable(ATable) {}
  // Defined further down because it creates TTestArray, which is not yet declared here.
  void ImplementType(TVKType* AType) override;

private:
  TTypeTable& FTable;
};

class TTestArray : public TVKTypedArray {
public:
  explicit TTestArray(TTypeTable& ATable) : FTable(ATable) {}
  std::unique_ptr<TVKValue> CreateItem() override {
    // Without a type there is nothing to build an element from. The nullptr makes the array stay
    // as it is.
    if (!GetTypeObject()) return nullptr;
    auto node = std::make_unique<TTestNode>(FTable);
    // The element gets its type only; its children follow when a walk enters it.
    node->SetTypeObject(GetTypeObject());
    return node;
  }

private:
  TTypeTable& FTable;
};

void TTestNode::ImplementType(TVKType* AType) {
  // Counted before the null check, so a call without a type shows in the counter as well.
  ++FTable.implementCalls;
  if (!AType) return;
  for (int i = 0; i < AType->GetItems().Count(); ++i) {
    // The cast relies on TTypeTable::Item, which puts only TVKObject entries into the list.
    auto* item = static_cast<TVKObject*>(AType->GetItems().GetItem(i));
    std::string kind = item->GetString("kind");
    std::string typeName = item->GetString("type");
    // An unknown type name makes operator[] insert an empty entry, so the child type is then null.
    // Items refer to types by name, which lets a type be described before the ones it uses are
    // added.
    TVKType* childType = typeName.empty() ? nullptr : FTable.types[typeName].get();
    std::unique_ptr<TVKValue> child;
    if (kind == "object") {
      auto node = std::make_unique<TTestNode>(FTable);
      // ImplementType is not called for the child, so one call builds one level only. A type that
      // contains itself would therefore not recurse without end.
      node->SetTypeObject(childType);
      child = std::move(node);
    } else if (kind == "array") {
      auto array = std::make_unique<TTestArray>(FTable);
      array->SetTypeObject(childType);
      child = std::move(array);
    } else if (kind == "plain") {
      child = std::make_unique<TVKObject>();
    } else {
      child = std::make_unique<TVKValueString>("");
    }
    SetObject(item->GetString("name"), std::move(child));
  }
}

// Root type R: A (object of type T), X (array of T), S (string), P (plain object).
// T: B (string), C (object of type U). U: D (string).
class TypedObjects : public ::testing::Test {
protected:
  // All three types have to be complete before the last line, because ImplementType looks up T
  // there. It also needs the type set first, since the root passes its own type.
  void SetUp() override {
    TVKType& r = table.Add("R");
    TTypeTable::Item(r, "A", "object", "T");
    TTypeTable::Item(r, "X", "array", "T");
    TTypeTable::Item(r, "S", "string");
    TTypeTable::Item(r, "P", "plain");
    TVKType& t = table.Add("T");
    TTypeTable::Item(t, "B", "string");
    TTypeTable::Item(t, "C", "object", "U");
    TTypeTable::Item(table.Add("U"), "D", "string");
    root.SetTypeObject(table.types["R"].get());
    root.ImplementType(root.GetTypeObject());
  }
  TVKTypedArray& X() { return *static_cast<TVKTypedArray*>(root.GetArray("X")); }
  // Declared before root, which holds a reference to it and pointers to its types; members are
  // destroyed in reverse order, so the table goes last.
  TTypeTable table;
  TTestNode root{table};
};

TEST_F(TypedObjects, CreateWalkBuildsChildrenOnFirstEntry) {
  auto* a = dynamic_cast<TVKTypedObject*>(root.GetObject("A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Count(), 0);
  EXPECT_EQ(root.GetValue("A/B", false), nullptr); // the read walk creates nothing
  EXPECT_EQ(a->Count(), 0);

  // Entering A creates B and C, and entering C creates D. A then has two children, and the
  // returned pointer is the stored D, so text set through it is seen by later reads.
  TVKValue* d = root.GetOrCreateObject("A/C/D");
  ASSERT_NE(d, nullptr);
  d->SetAsString("deep");
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(root.GetString("A/C/D"), "deep");
  int calls = table.implementCalls;
  EXPECT_EQ(root.GetOrCreateObject("A/C/D"), d); // children exist: nothing is rebuilt
  EXPECT_EQ(table.implementCalls, calls);
  EXPECT_EQ(root.GetOrCreateObject("a/c"), root.GetObject("A/C"));
}

// A walk stops at the first value it cannot go into and returns that value, dropping the remaining
// steps. Only a name missing from a typed object, or an empty path, gives nullptr.
TEST_F(TypedObjects, ScalarsPlainObjectsAndMissingNamesEndTheWalk) {
  EXPECT_EQ(root.GetOrCreateObject("S/anything/else"), root.GetObject("S"));
  EXPECT_EQ(root.GetOrCreateObject("P/x"), root.GetObject("P"));
  EXPECT_EQ(root.GetOrCreateObject("Missing"), nullptr);
  EXPECT_EQ(root.GetOrCreateObject(""), nullptr);
  EXPECT_EQ(root.Count(), 4);                                  // no pair was added
  EXPECT_EQ(root.GetOrCreateObject("3"), root.GetObject("S")); // position step
}

// An index past the end adds a single element and returns it, wherever that lands, so callers
// cannot rely on the index they asked for.
TEST_F(TypedObjects, ArrayElementsAreCreatedOneAtATime) {
  TVKValue* first = root.GetOrCreateArrayObject("X", 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(X().Count(), 1);
  EXPECT_EQ(root.GetOrCreateArrayObject("X", 0), first);
  TVKValue* second = root.GetOrCreateArrayObject("X", 4); // asks for 5, gets index 1
  EXPECT_EQ(X().Count(), 2);
  EXPECT_EQ(X().GetItem(1), second);
  EXPECT_EQ(root.GetOrCreateArrayObject("X", -1), first); // "X(0)" reads element 0

  // "X(3)" means index 2, which equals the current count, so one element is appended and then
  // entered to create B.
  TVKValue* b = root.GetOrCreateObject("X(3)/B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(X().Count(), 3);
  EXPECT_EQ(static_cast<TVKObject*>(X().GetItem(2))->GetObject("B"), b);
}

TEST_F(TypedObjects, ArrayThatCreatesNothingStaysUnchanged) {
  X().SetTypeObject(nullptr);
  EXPECT_EQ(root.GetOrCreateArrayObject("X", 0), nullptr);
  EXPECT_EQ(X().Count(), 0);
}

TEST_F(TypedObjects, ForcedPairLookup) {
  // With the flag set, A's children are built for this lookup, although A has not been entered
  // before.
  TVKPair* b = root.GetPair("A/B", true);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetName(), "B");
  EXPECT_EQ(root.GetPair("A/C/D", true), nullptr); // C's children are not built
  EXPECT_EQ(root.GetPair("A", true)->GetName(), "A");
  EXPECT_EQ(root.GetPair("X/B", true)->GetName(), "X"); // arrays are not entered
  EXPECT_EQ(root.GetPair("", true), nullptr);
  EXPECT_EQ(root.GetPair("nope/B", true), nullptr);
}

TEST(Types, NameAndDataTypeArePairs) {
  TVKType t;
  t.SetName("XPN");
  t.SetName("Other");
  EXPECT_EQ(t.GetName(), "XPN");
  EXPECT_EQ(t.Count(), 2);
  t.SetDataType("C");
  EXPECT_EQ(t.GetDataType(), "C");
  EXPECT_FALSE(t.GetIsBasicType());
  // The item list is kept apart from the pairs: adding to it does not show in the JSON text below.
  t.GetItems().AddItem(std::make_unique<TVKObject>());
  EXPECT_EQ(t.GetAsJSON(), R"({"name" : "XPN","name" : "Other","datatype" : "C"})");
}

// The name is stored in the type, not in the object. Without a type SetName has no effect, and
// with one the change is visible through both.
TEST(Types, TypedObjectWithoutTypeHasNoName) {
  TVKTypedObject o;
  EXPECT_EQ(o.GetName(), "");
  o.SetName("ignored");
  EXPECT_EQ(o.GetName(), "");
  EXPECT_TRUE(o.IsValid());
  TVKType t;
  o.SetTypeObject(&t);
  o.SetName("PID");
  EXPECT_EQ(t.GetName(), "PID");
  EXPECT_EQ(o.GetName(), "PID");
}

} // namespace
} // namespace vk

// Walks every segment of a message whose structure the program does not know in advance, in the
// order of the text, with the groups around each and its ER7 text.
// Usage: walk_segments [DATA_FOLDER]   (default "data": run it from the repository root)
#include "engine/VKHL7Object.h"
#include "engine/VKHL7Walk.h"

#include <iostream>
#include <vector>

namespace {

class TPrinter : public vk::TVKHL7GroupVisitor {
public:
  explicit TPrinter(const vk::TVKHL7Message& AMsg) : FMsg(AMsg) {}
  void OnSegment(vk::TVKHL7Object& ASegment) override {
    if (ASegment.IsNull()) return; // items of the structure that the text does not have
    std::string text;
    vk::SegmentToHL7(ASegment, FMsg, text);
    text.pop_back(); // the segment separator
    std::cout << std::string(FGroups.size() * 2, ' ') << text << '\n';
  }
  bool OnGroupBegin(std::string_view AItemName, vk::TVKHL7Object&) override {
    std::cout << std::string(FGroups.size() * 2, ' ') << '[' << AItemName << "]\n";
    FGroups.emplace_back(AItemName);
    return true;
  }
  void OnGroupEnd(std::string_view) override { FGroups.pop_back(); }

private:
  const vk::TVKHL7Message& FMsg;
  std::vector<std::string> FGroups;
};

} // namespace

int main(int argc, char** argv) {
  using namespace vk;
  const std::string data = argc > 1 ? argv[1] : "data";
  const std::string text = "MSH|^~\\&|LAB|FAC|||20240101||ORU^R01|42|P|2.5.1\r"
                           "PID|1||123^^^H^MR||EVERYMAN^ADAM\r"
                           "OBR|1||ORD1|GLU^Glucose\r"
                           "OBX|1|NM|GLU^Glucose||182|mg/dl\r"
                           "ZXT|1|kept where it stands\r"
                           "OBX|2|NM|K^Potassium||4.1|mmol/l\r";
  try {
    HL7Library().LoadFromFile(data + "/VKHL7251TRIAL.VKL");
    TVKHL7MessageInfo info;
    ReadMessageInfo(text, info);
    auto msg = NewMessageForHeader(info, DotlessVersion(info.Version));
    msg->SetAsHL7(text);
    std::cout << "structure " << msg->GetTypeName() << '\n';
    TPrinter printer(*msg);
    WalkGroup(*msg, printer);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

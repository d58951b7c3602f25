// The HL7 engine: definitions and registry, node classes, the message and its ER7 form, the
// shipped versions and their trigger-event maps, the message check and conformance profiles.
#pragma once

#include "engine/VKHL7Batch.h"
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"
#include "engine/VKHL7Nodes.h"
#include "engine/VKHL7Paths.h"
#include "engine/VKHL7Profile.h"
#include "engine/VKHL7Read.h"
#include "engine/VKHL7Validate.h"
#include "engine/VKHL7Versions.h"

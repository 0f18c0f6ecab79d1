// What the objects that read parameters by id (data file, data window, display defaults)
// share in their GetParam calls: the in/out argument, the hand-over of a value read into the
// caller's target, and the call around a read. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

#include <cstdint>
#include <functional>

namespace automation {

// The storage of an in/out VARIANT argument: the caller's variable when it passed a
// reference, else the argument itself.
com::Variant* InOut(com::CallArgs& a, std::size_t i);

// Hands a value read by id to the optional target: through the caller's reference (numbers
// and text only, else DISP_E_BADVARTYPE) or into the argument.
com::HRESULT DeliverParam(const com::Variant& value, com::Variant* target);

// Reads parameter id into value and the optional target; res is the object's result code.
using ParamRead = std::function<com::HRESULT(std::int32_t id, std::int16_t& res, com::Variant* target,
                                             com::Variant& value)>;

// The read of a call's parameter (argument 0) into its optional target (argument 2); the
// value becomes the call's result when read.
com::HRESULT ReadParamArgs(com::CallArgs& a, std::int16_t& res, const ParamRead& read);

// The value of argument i as a setter uses it. An object given for a value stands for its
// default value, read once (another program's object costs one call over the bus, not one
// per conversion); when it cannot be read the call fails with the reason, and nothing is set.
com::HRESULT ReadValueArgument(com::CallArgs& a, std::size_t i, com::Variant& value);

// GetParam(id, pRes, target): pRes is 0 until the read ends. An empty read stands for an
// object attached to nothing: S_FALSE, with nothing read.
com::HRESULT GetParamCall(com::CallArgs& a, const ParamRead& read);

} // namespace automation

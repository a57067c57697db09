// Effect types and their instances: setup on first use, parameter streams from the declarations,
// duplication, removal with their layer, and the end of the project.
#include "HostInternals.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace hostsim {
namespace {

// Parameter 0 of every effect: the layer it is applied to.
ParamDefinition inputLayerParam()
{
    // Every effect's parameter list starts with this layer parameter, and its default refers to
    // the effect's own layer, so index 0 is the input layer before any parameter the effect
    // declares.
    ParamDefinition input;
    input.def.param_type = PF_Param_LAYER;
    input.def.u.ld.dephault = PF_LayerDefault_MYSELF;
    input.name = "Input";
    return input;
}

} // namespace

// The token stores the address of the stored type, the same object whose reference is returned, so
// callers and token lookups share one record.
EffectType& Host::registerEffect(const std::string& name, PF_EffectMainFunc entry)
{
    EffectType& type = internals_->effectTypes.emplace_back();
    type.name = name;
    type.entry = entry;
    type.token.type = &type;
    internals_->addToken(type.token);
    return type;
}

// Each flag is set before its command runs, so each command is sent at most once per type, even if
// the run throws or re-enters. The input layer is pushed before PF_Cmd_PARAMS_SETUP, so the
// parameters the effect adds start at index 1.
void Host::setUpType(EffectType& type)
{
    if (!type.globalSetupDone) {
        type.globalSetupDone = true;
        run(PF_Cmd_GLOBAL_SETUP, nullptr, nullptr, nullptr, nullptr, std::nullopt, &type);
    }
    if (!type.paramsSetupDone) {
        type.paramsSetupDone = true;
        type.params.push_back(inputLayerParam()); // the effect adds the others after it
        run(PF_Cmd_PARAMS_SETUP, nullptr, nullptr, nullptr, nullptr, std::nullopt, &type);
    }
}

// A declared type has no entry point. Setting both flags means setUpType never sends a command for
// it. Each definition's name is read as a C string, so the caller's def.name must be
// nul-terminated.
EffectType& Host::declareEffect(const std::string& name, const std::vector<PF_ParamDef>& params)
{
    EffectType& type = registerEffect(name, nullptr);
    type.params.push_back(inputLayerParam());
    for (const PF_ParamDef& def : params) {
        ParamDefinition p;
        p.def = def;
        p.name = reinterpret_cast<const char*>(def.name);
        type.params.push_back(p);
    }
    type.globalSetupDone = type.paramsSetupDone = true;
    return type;
}

namespace {

// The text a popup, button or check-box definition points to; null for other kinds.
const char** definitionText(PF_ParamDef& def)
{
    // Returns the address of the pointer field rather than the text, so the caller can point the
    // definition at other storage.
    switch (def.param_type) {
    case PF_Param_POPUP:
        return &def.u.pd.u.namesptr;
    case PF_Param_BUTTON:
        return &def.u.button_d.u.namesptr;
    case PF_Param_CHECKBOX:
        return &def.u.bd.u.nameptr;
    default:
        return nullptr;
    }
}

// Gives an instance's definitions texts of their own and clear change flags.
void ownDefinitions(EffectInstance& fx)
{
    // Each text is copied into a heap string held through a shared_ptr, so its c_str stays put
    // when paramTexts grows. Repointing the definition frees the instance's definitions from texts
    // owned by the type or by a duplicated source. Kinds without text, and null texts, are
    // skipped.
    fx.paramTexts.clear();
    for (PF_ParamDef& def : fx.paramUi) {
        def.uu.change_flags = 0;
        const char** text = definitionText(def);
        if (text && *text) {
            fx.paramTexts.push_back(std::make_shared<std::string>(*text));
            *text = fx.paramTexts.back()->c_str();
        }
    }
}

} // namespace

// Builds one stream and one definition per type parameter, so params[i], paramUi[i] and
// type.params[i] always describe the same parameter. An empty userName falls back to the type's
// name. Arbitrary streams get no value here; applyEffect fills them.
EffectInstance& Host::addInstance(Layer& layer, EffectType& type, const std::string& userName)
{
    auto created = std::make_unique<EffectInstance>();
    EffectInstance& fx = *created;
    fx.type = &type;
    fx.layer = &layer;
    fx.userName = userName.empty() ? type.name : userName;
    fx.token = EffectToken{&type, &fx};
    internals_->addToken(fx.token);
    layer.effects.push_back(std::move(created));
    for (const ParamDefinition& p : type.params) {
        Stream stream(p.name, streamKindOf(p.def.param_type));
        stream.hasData = stream.kind != Stream::Kind::NoData;
        fx.paramUi.push_back(p.def);
        if (stream.kind != Stream::Kind::Arbitrary)
            stream.value = paramValue(p.def); // the value the definition declares
        fx.params.push_back(stream);
    }
    ownDefinitions(fx);
    return fx;
}

// The order matters: the type is set up first so its parameter list is complete, and the arbitrary
// values exist before PF_Cmd_SEQUENCE_SETUP, so the effect sees a fully filled instance. An
// arbitrary default is copied; without one a new value is made, and either is held by the
// arbitrary table.
EffectInstance& Host::applyEffect(Layer& layer, EffectType& type, const std::string& userName)
{
    setUpType(type);
    EffectInstance& fx = addInstance(layer, type, userName);
    for (std::size_t i = 0; i < fx.params.size(); ++i)
        if (fx.params[i].kind == Stream::Kind::Arbitrary) {
            const int param = static_cast<int>(i);
            PF_Handle dephault = type.params[i].def.u.arb_d.dephault;
            PF_Handle value = dephault ? arbCopy(fx, param, dephault) : arbNew(fx, param);
            fx.params[i].value.arbH = value;
            internals_->arbitrary.hold(fx, param, value);
        }
    run(PF_Cmd_SEQUENCE_SETUP, &fx);
    return fx;
}

EffectInstance& Host::duplicateEffect(EffectInstance& source, ResetupOrder order)
{
    // Flattening first turns the source's sequence data into plain bytes, which can be copied as
    // they are.
    run(PF_Cmd_SEQUENCE_FLATTEN, &source);
    auto created = std::make_unique<EffectInstance>(
        EffectInstance{source.type, source.layer, source.userName, {}, nullptr, source.params, source.paramUi, {}});
    EffectInstance& fx = *created;
    // The copied paramUi still points at the source's texts until they are replaced here.
    ownDefinitions(fx);
    fx.token = EffectToken{source.type, &fx};
    internals_->addToken(fx.token);
    source.layer->effects.push_back(std::move(created));
    // The duplicate owns copies of its own of every arbitrary value, keyframes included.
    for (std::size_t i = 0; i < fx.params.size(); ++i)
        if (fx.params[i].kind == Stream::Kind::Arbitrary)
            internals_->arbitrary.copyStream(source, fx, static_cast<int>(i));
    // The copy is a new handle of the same size filled with the flat bytes, so neither instance
    // shares a block with the other.
    if (source.sequenceData) {
        const std::string bytes = handleBytes(source.sequenceData);
        PF_Handle copy = newHandle(bytes.size());
        internals_->blocks.write(copy, bytes);
        fx.sequenceData = copy;
    }
    // Both go on from the flat data.
    EffectInstance* first = order == ResetupOrder::SourceFirst ? &source : &fx;
    run(PF_Cmd_SEQUENCE_RESETUP, first);
    run(PF_Cmd_SEQUENCE_RESETUP, first == &source ? &fx : &source);
    return fx;
}

// The index is checked against the size before removal. After the erase, that index is at most the
// new end, so it is always a valid insert position. With three effects, index 2 erases one,
// leaving two, and inserts at begin+2, the last place.
void Host::moveEffect(EffectInstance& fx, std::size_t index)
{
    auto& effects = fx.layer->effects;
    if (index >= effects.size())
        throw std::out_of_range("no effect position " + std::to_string(index) + " on the layer");
    auto it = std::find_if(effects.begin(), effects.end(), [&](const auto& e) { return e.get() == &fx; });
    if (it == effects.end())
        throw std::invalid_argument("the effect is not on its layer any more");
    std::unique_ptr<EffectInstance> moved = std::move(*it);
    effects.erase(it);
    effects.insert(effects.begin() + static_cast<std::ptrdiff_t>(index), std::move(moved));
}

// A second call on the same instance returns at once. Undo snapshots forget the effect before its
// arbitrary values are released. Each stream is copied before it is cleared, so the release sees
// the values while the instance no longer refers to them.
void Host::removeEffect(EffectInstance& fx)
{
    if (fx.removed)
        return;
    if (fx.type->entry) // a declared type has no effect to tell
        run(PF_Cmd_SEQUENCE_SETDOWN, &fx);
    for (auto* snapshot : {&internals_->openUndo, &internals_->lastUndo})
        if (*snapshot)
            forgetEffect(**snapshot, fx, internals_->arbitrary);
    for (Stream& stream : fx.params)
        if (stream.kind == Stream::Kind::Arbitrary) {
            const Stream values = stream;
            stream.value.arbH = nullptr;
            stream.keys.clear();
            internals_->arbitrary.releaseStream(values);
        }
    fx.removed = true;
    // The instance stays allocated, so effect references a plug-in kept never dangle.
    auto& effects = fx.layer->effects;
    auto it = std::find_if(effects.begin(), effects.end(), [&](const auto& e) { return e.get() == &fx; });
    if (it != effects.end()) {
        // Moving the instance into removedEffects keeps the object at its address after it leaves
        // the layer.
        internals_->removedEffects.push_back(std::move(*it));
        effects.erase(it);
    }
}

void Host::deleteLayer(Layer& layer)
{
    // Always takes the last effect; each removal erases it from the layer, so the loop ends when
    // the list is empty.
    while (!layer.effects.empty())
        removeEffect(*layer.effects.back());
    project_.removeLayer(layer);
}

// Undo history is dropped first, then every effect of every composition is removed, and only then
// are types set down. Declared types have no entry and are skipped, so their flag stays set. For
// the others, the cleared flag lets a later setUpType send PF_Cmd_GLOBAL_SETUP again.
void Host::closeProject()
{
    dropUndoHistory();
    for (auto& item : project_.items())
        if (item->comp)
            for (auto& layer : item->comp->layers)
                while (!layer->effects.empty())
                    removeEffect(*layer->effects.back());
    for (EffectType& type : internals_->effectTypes) {
        disposeDefaultValues(type);
        if (type.globalSetupDone && type.entry) {
            run(PF_Cmd_GLOBAL_SETDOWN, nullptr, nullptr, nullptr, nullptr, std::nullopt, &type);
            type.globalSetupDone = false;
        }
    }
}

} // namespace hostsim

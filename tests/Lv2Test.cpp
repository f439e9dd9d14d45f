// The LV2 build: the description the build writes into the bundle (read back
// as a host would, through serdi), and what the processor tells the LV2
// wrapper so that a host hears every parameter's value.
#include "TestHost.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
//==============================================================================
// One RDF statement of a description as N-Triples: IRIs without brackets,
// blank nodes as "_:name", literals as their text, with the literal's datatype
// IRI beside it (language tags dropped).
struct Triple
{
    juce::String subject, predicate, object, datatype;
};

const juce::String lv2Ns = "http://lv2plug.in/ns/lv2core#";
const juce::String rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
const juce::String rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
const juce::String rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
const juce::String pluginUri = "https://studiovarnholt.com/plugins/bryndle-fx";

juce::File bundle() { return juce::File (BRYNDLE_LV2_BUNDLE); }

std::vector<Triple> parseNTriples (const juce::String& text)
{
    std::vector<Triple> triples;
    for (auto line : juce::StringArray::fromLines (text))
    {
        line = line.trim();
        if (line.isEmpty())
            continue;
        Triple t;
        auto rest = line;
        auto takeTerm = [&rest, &t] (juce::String& out) {
            rest = rest.trimStart();
            if (rest.startsWithChar ('<'))
            {
                const auto end = rest.indexOfChar ('>');
                out = rest.substring (1, end);
                rest = rest.substring (end + 1);
            }
            else if (rest.startsWith ("_:"))
            {
                const auto end = rest.indexOfChar (' ');
                out = rest.substring (0, end);
                rest = rest.substring (end);
            }
            else if (rest.startsWithChar ('"'))
            {
                out.clear();
                int i = 1;
                for (; i < rest.length() && rest[i] != '"'; ++i)
                {
                    if (rest[i] == '\\' && i + 1 < rest.length())
                    {
                        const auto c = rest[++i];
                        out << (c == 'n' ? juce::String ("\n") : c == 't' ? juce::String ("\t") : juce::String::charToString (c));
                    }
                    else
                    {
                        out << juce::String::charToString (rest[i]);
                    }
                }
                rest = rest.substring (i + 1);
                if (rest.startsWith ("^^<"))
                    t.datatype = rest.fromFirstOccurrenceOf ("^^<", false, false).upToFirstOccurrenceOf (">", false, false);
                rest = rest.fromFirstOccurrenceOf (" ", true, false);
            }
        };
        takeTerm (t.subject);
        takeTerm (t.predicate);
        takeTerm (t.object);
        triples.push_back (t);
    }
    return triples;
}

// The statements of one of the bundle's files, as serdi reads them; a file that
// does not parse fails the test.
std::vector<Triple> readDescription (const juce::String& fileName)
{
    const auto file = bundle().getChildFile (fileName);
    juce::ChildProcess serdi;
    const juce::StringArray args { "serdi", "-i", "turtle", "-o", "ntriples",
                                   file.getFullPathName() };
    if (! serdi.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "serdi could not be started";
        return {};
    }
    const auto out = serdi.readAllProcessOutput();
    serdi.waitForProcessToFinish (10000);
    EXPECT_EQ (serdi.getExitCode(), 0u) << fileName << " does not parse:\n" << out;
    return parseNTriples (out);
}

struct Graph
{
    std::vector<Triple> triples;

    std::vector<juce::String> objects (const juce::String& s, const juce::String& p) const
    {
        std::vector<juce::String> result;
        for (const auto& t : triples)
            if (t.subject == s && t.predicate == p)
                result.push_back (t.object);
        return result;
    }

    juce::String object (const juce::String& s, const juce::String& p) const
    {
        const auto all = objects (s, p);
        return all.size() == 1 ? all.front() : juce::String();
    }

    // The datatype of the one literal object of (s, p).
    juce::String datatype (const juce::String& s, const juce::String& p) const
    {
        const Triple* found = nullptr;
        for (const auto& t : triples)
            if (t.subject == s && t.predicate == p)
                found = found == nullptr ? &t : nullptr;
        return found != nullptr ? found->datatype : juce::String();
    }
};
} // namespace

//==============================================================================
TEST (Lv2Description, EveryFileOfTheBundleParses)
{
    for (const auto* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        EXPECT_FALSE (readDescription (name).empty()) << name;
}

// Each parameter's value type, range and scale points against the plug-in's
// own parameter. Every parameter is atom:Float, the type in which JUCE's LV2
// wrapper sends its values, and its default, minimum, maximum and scale
// points are float literals (xsd:decimal or xsd:double, which LV2 hosts read
// as floats; an integer such as "1" reads as false where a host takes a
// boolean). Switches carry lv2:toggled and their two points; choices and whole
// numbers lv2:enumeration with one point per value, labelled with the
// parameter's text: JUCE's LV2 hosting takes a toggle and whole steps from
// nothing else on a float parameter.
TEST (Lv2Description, EachParameterIsDeclaredAsTheWrapperSendsIt)
{
    const Graph dsp { readDescription ("dsp.ttl") };
    testhost::Host host (2, 48000.0, 512, false);
    const juce::String atomFloat = "http://lv2plug.in/ns/ext/atom#Float";
    const juce::String xsd = "http://www.w3.org/2001/XMLSchema#";
    const auto isFloatLiteral = [&] (const juce::String& datatype) {
        return datatype == xsd + "decimal" || datatype == xsd + "double";
    };

    std::map<juce::String, int> kinds;
    for (auto* p : host.fx().getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (param, nullptr);
        const auto iri = pluginUri + ":" + param->paramID;
        SCOPED_TRACE (param->paramID.toStdString());

        const bool isSwitch = dynamic_cast<juce::AudioParameterBool*> (p) != nullptr;
        const bool isChoice = dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr;
        const bool isInteger = dynamic_cast<juce::AudioParameterInt*> (p) != nullptr;
        const juce::String kind = isSwitch ? "switch" : isChoice ? "choice" : isInteger ? "whole number" : "float";
        ++kinds[kind];
        EXPECT_EQ (dsp.objects (iri, "http://www.w3.org/2000/01/rdf-schema#range"), std::vector<juce::String> { atomFloat });
        EXPECT_EQ (dsp.objects (iri, lv2Ns + "portProperty"),
                   isSwitch ? std::vector<juce::String> { lv2Ns + "toggled" }
                   : (isChoice || isInteger) ? std::vector<juce::String> { lv2Ns + "enumeration" }
                                             : std::vector<juce::String> {});

        for (const auto* bound : { "minimum", "maximum", "default" })
            EXPECT_TRUE (isFloatLiteral (dsp.datatype (iri, lv2Ns + bound)))
                << bound << " " << dsp.object (iri, lv2Ns + bound) << " is " << dsp.datatype (iri, lv2Ns + bound);
        const auto& range = param->getNormalisableRange();
        EXPECT_EQ (dsp.object (iri, lv2Ns + "minimum").getFloatValue(), range.start);
        EXPECT_EQ (dsp.object (iri, lv2Ns + "maximum").getFloatValue(), range.end);
        const auto def = param->convertFrom0to1 (param->getDefaultValue());
        EXPECT_NEAR (dsp.object (iri, lv2Ns + "default").getFloatValue(), def, 1e-5f * std::max (1.0f, std::abs (def)));

        const auto points = dsp.objects (iri, lv2Ns + "scalePoint");
        if (kind == "float")
        {
            EXPECT_TRUE (points.empty());
            continue;
        }
        std::set<float> values;
        for (const auto& point : points)
        {
            const auto value = dsp.object (point, rdfValue).getFloatValue();
            const auto label = dsp.object (point, rdfsLabel);
            EXPECT_TRUE (isFloatLiteral (dsp.datatype (point, rdfValue))) << label;
            EXPECT_GE (value, range.start);
            EXPECT_LE (value, range.end);
            EXPECT_EQ (label, param->getText (param->convertTo0to1 (value), 1024)) << "at " << value;
            values.insert (value);
        }
        // One point for each of the parameter's steps, none twice.
        EXPECT_EQ ((int) values.size(), param->getNumSteps());
        EXPECT_EQ ((int) points.size(), param->getNumSteps());
    }
    EXPECT_EQ (kinds, (std::map<juce::String, int> { { "switch", 3 }, { "choice", 13 }, { "whole number", 2 }, { "float", 98 } }));
}

namespace
{
// The files of the installed LV2 vocabularies (core, atom, patch, ui, the
// schemas they build on, ...), which sord_validate checks a description
// against: the bundles that describe neither a plug-in nor a preset.
juce::StringArray vocabularyFiles()
{
    juce::StringArray files;
    for (const auto* root : { "/usr/lib/lv2", "/usr/local/lib/lv2" })
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (root), false, "*.lv2", juce::File::findDirectories))
        {
            const auto manifest = entry.getFile().getChildFile ("manifest.ttl").loadFileAsString();
            if (manifest.isEmpty() || manifest.contains ("lv2:Plugin") || manifest.contains ("pset:Preset"))
                continue;
            for (const auto& ttl : entry.getFile().findChildFiles (juce::File::findFiles, false, "*.ttl"))
                files.add (ttl.getFullPathName());
        }
    files.sort (false);
    return files;
}

// One finding of sord_validate: its message and the statement it concerns.
struct Finding
{
    juce::String message, subject, predicate, object;
};

std::vector<Finding> parseFindings (const juce::String& output)
{
    std::vector<Finding> findings;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (line.startsWith ("error:") || line.startsWith ("warning:"))
        {
            findings.emplace_back();
            findings.back().message = line;
        }
        else if (! findings.empty() && line.trim().isNotEmpty() && line.startsWithChar (' '))
        {
            auto& f = findings.back();
            (f.subject.isEmpty() ? f.subject : f.predicate.isEmpty() ? f.predicate : f.object) = line.trim();
        }
    }
    return findings;
}
} // namespace

// sord_validate, the LV2 project's own checker, finds nothing in the bundle
// but what JUCE's LV2 wrapper writes and the build keeps on purpose: the
// parameter groups (port-groups defines pg:group for ports, but jalv and JUCE's
// LV2 host group a plug-in's parameters by it), the maintainer and release on
// the plug-in itself (doap defines them for a project; hosts read the
// maintainer there), the port properties lv2:toggled of the switches and
// lv2:enumeration of the choices and whole numbers (defined for ports, but
// JUCE's LV2 hosting reads a float parameter's toggle, labels and whole steps
// from nowhere else), and
// the editor's description, which lists ui:noUserResize as extension data and
// opts:interface as a feature.
TEST (Lv2Description, ValidatesWithOnlyTheFindingsJuceWrites)
{
    const auto validator = juce::File ("/usr/bin/sord_validate");
    const auto vocabularies = vocabularyFiles();
    if (! validator.existsAsFile() || vocabularies.isEmpty())
        GTEST_SKIP() << "sord_validate (sordi) or the LV2 vocabularies (lv2-dev) are not installed";

    juce::StringArray args { validator.getFullPathName() };
    args.addArray (vocabularies);
    for (const auto* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        args.add (bundle().getChildFile (name).getFullPathName());
    juce::ChildProcess run;
    ASSERT_TRUE (run.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = run.readAllProcessOutput();
    ASSERT_TRUE (run.waitForProcessToFinish (60000));

    const juce::String pg = "http://lv2plug.in/ns/ext/port-groups#group";
    const juce::String doap = "http://usefulinc.com/ns/doap#";
    const auto ui = pluginUri + ":UI";
    int groups = 0, enumerations = 0, toggles = 0;
    for (const auto& f : parseFindings (output))
    {
        const bool parameterGroup = f.message.contains (lv2Ns + "Port>") && f.predicate == pg
                                    && f.subject.startsWith (pluginUri + ":") && f.object.startsWith (pluginUri + ":paramgroup_");
        const bool maintainerOrRelease = f.message.contains (doap + "Project>") && f.subject == pluginUri
                                         && (f.predicate == doap + "maintainer" || f.predicate == doap + "release");
        const bool editorDescription = f.subject == ui
                                       && ((f.predicate == lv2Ns + "extensionData" && f.object == "http://lv2plug.in/ns/extensions/ui#noUserResize")
                                           || (f.predicate == lv2Ns + "optionalFeature" && f.object == "http://lv2plug.in/ns/ext/options#interface"));
        const bool portProperty = f.message.contains (lv2Ns + "Port>") && f.predicate == lv2Ns + "portProperty"
                                  && f.subject.startsWith (pluginUri + ":")
                                  && (f.object == lv2Ns + "enumeration" || f.object == lv2Ns + "toggled");
        groups += parameterGroup ? 1 : 0;
        enumerations += portProperty && f.object == lv2Ns + "enumeration" ? 1 : 0;
        toggles += portProperty && f.object == lv2Ns + "toggled" ? 1 : 0;
        EXPECT_TRUE (parameterGroup || maintainerOrRelease || portProperty || editorDescription)
            << f.message << "\n  " << f.subject << "\n  " << f.predicate << "\n  " << f.object;
    }
    EXPECT_EQ (groups, 116) << output;
    EXPECT_EQ (enumerations, 15) << output;
    EXPECT_EQ (toggles, 3) << output;
}

TEST (Lv2Description, PluginClassMaintainerVersionAndPresets)
{
    const Graph dsp { readDescription ("dsp.ttl") };

    const auto types = dsp.objects (pluginUri, rdfType);
    for (const auto* cls : { "DelayPlugin", "ReverbPlugin" })
        EXPECT_TRUE (std::find (types.begin(), types.end(), lv2Ns + cls) != types.end()) << cls;

    // The maintainer's links point at the company, never into the bundle
    // (an empty IRI would resolve to the description file itself).
    const auto maintainer = dsp.object (pluginUri, "http://usefulinc.com/ns/doap#maintainer");
    ASSERT_TRUE (maintainer.isNotEmpty());
    EXPECT_EQ (dsp.objects (maintainer, "http://xmlns.com/foaf/0.1/homepage"),
               std::vector<juce::String> { "https://studiovarnholt.com" });
    for (const auto& mbox : dsp.objects (maintainer, "http://xmlns.com/foaf/0.1/mbox"))
        EXPECT_TRUE (mbox.startsWith ("mailto:") && mbox.length() > 7) << mbox;

    // A stable release: LV2 hosts treat minor version 0 and odd numbers as
    // development builds.
    const auto release = dsp.object (pluginUri, "http://usefulinc.com/ns/doap#release");
    EXPECT_EQ (dsp.object (release, "http://usefulinc.com/ns/doap#revision"), BRYNDLE_VERSION);
    const auto minor = dsp.object (pluginUri, lv2Ns + "minorVersion").getIntValue();
    const auto micro = dsp.object (pluginUri, lv2Ns + "microVersion").getIntValue();
    EXPECT_GT (minor, 0);
    EXPECT_EQ (minor % 2, 0);
    EXPECT_EQ (micro % 2, 0);

    // Every preset the bundle lists has a name.
    const Graph manifest { readDescription ("manifest.ttl") };
    for (const auto& t : manifest.triples)
    {
        const auto isPreset = t.predicate == rdfType && t.object == "http://lv2plug.in/ns/ext/presets#Preset";
        EXPECT_FALSE (isPreset && manifest.object (t.subject, rdfsLabel).isEmpty()) << t.subject;
    }
}

//==============================================================================
namespace
{
// Records what the wrapper would hear: the last value per parameter index.
struct HeardValues : juce::AudioProcessorListener
{
    std::map<int, float> values;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { values[index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

std::unique_ptr<testhost::Host> hostUnder (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto host = std::make_unique<testhost::Host> (2, 48000.0, 512, false);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return host;
}
} // namespace

// Under LV2 the host learns values only from what the wrapper hears; after
// preparation and after a restore it hears every parameter with its value,
// including those the restore left alone. Other wrappers hear nothing extra.
TEST (Lv2Report, EveryParameterIsHeardAfterPrepareAndRestoreUnderLv2Only)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3 })
    {
        SCOPED_TRACE ((int) type);
        const bool lv2 = type == juce::AudioProcessor::wrapperType_LV2;
        auto host = hostUnder (type);
        auto& fx = host->fx();
        HeardValues heard;
        fx.addListener (&heard);

        host->prepare (48000.0, 512);
        const auto params = fx.getParameters();
        EXPECT_EQ (heard.values.size(), lv2 ? (size_t) params.size() : 0u);
        for (const auto& [index, value] : heard.values)
            EXPECT_EQ (value, params[index]->getValue()) << index;

        // The restore changes two parameters; every wrapper hears those.
        heard.values.clear();
        host->restore (testhost::makeChunk (
            R"(<PARAMS stateVersion="2"><PARAM id="mix" value="0.8"/><PARAM id="algorithm" value="7"/></PARAMS>)"));
        EXPECT_EQ (heard.values.size(), lv2 ? (size_t) params.size() : 2u);
        auto* mix = fx.apvts.getParameter ("mix");
        EXPECT_FLOAT_EQ (heard.values[mix->getParameterIndex()], mix->convertTo0to1 (0.8f));
        if (lv2)
        {
            EXPECT_EQ (heard.values[fx.apvts.getParameter ("lpf")->getParameterIndex()], 1.0f);
        }
        fx.removeListener (&heard);
    }
}

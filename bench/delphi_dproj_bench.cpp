// Loading a 10 MB Delphi project file (.dproj of a current release) into the compiler option set:
// the settings loader reads the file, parses it with libxml2 through the core's XML document,
// indexes the configuration property groups and reads every option of the Release/Win32
// configuration through its parent chain. The peer is what any loader has to pay at least:
// libxml2 reading the same file into a DOM (xmlReadFile, with the options the core parses with),
// nothing read out of it; and the same after reading the whole file into memory first
// (xmlReadMemory), as the core's document does. The file holds
// the usual configuration groups, 1,000 groups with platform conditions and 70,000 unit
// references, as a big project's file does. Run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving so the two sides alternate. Both sides keep freed memory
// in the heap between runs (bench/KeepHeap.h).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/KeepHeap.h"
#include "core/startup/CoreModules.h"
#include "packages/delphi/loaders/DelphiSettingsLoader.h"
#include "packages/delphi/options/BuildDelphiOpt.h"

namespace {

namespace fs = std::filesystem;
using namespace ql;
using namespace ql::delphipack;

struct Fixture {
  fs::path dir;
  std::string path;
  size_t size = 0;

  Fixture() {
    std::string tmpl = (fs::temp_directory_path() / "qldproj_bench_XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    path = (dir / "Big.dproj").string();
    std::string x = R"(<?xml version="1.0" encoding="utf-8"?>
<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
    <PropertyGroup>
        <ProjectGuid>{6A3C1F52-1B0E-4C3D-9F7A-2E5B8D4C1A90}</ProjectGuid>
        <MainSource>Big.dpr</MainSource>
        <Config Condition="'$(Config)'==''">Debug</Config>
        <FrameworkType>VCL</FrameworkType>
        <Platform Condition="'$(Platform)'==''">Win32</Platform>
    </PropertyGroup>
    <PropertyGroup Condition="'$(Base)'!=''">
        <DCC_UnitSearchPath>..\src;..\lib;$(DCC_UnitSearchPath)</DCC_UnitSearchPath>
        <DCC_Namespace>System;Xml;Data;Datasnap;Web;Soap;Vcl;$(DCC_Namespace)</DCC_Namespace>
        <DCC_UsePackage>rtl;vcl;dbrtl;$(DCC_UsePackage)</DCC_UsePackage>
        <DCC_E>false</DCC_E>
        <DCC_ImageBase>00400000</DCC_ImageBase>
        <VerInfo_Locale>1033</VerInfo_Locale>
    </PropertyGroup>
    <PropertyGroup Condition="'$(Base_Win32)'!=''">
        <DCC_Define>WIN32;$(DCC_Define)</DCC_Define>
        <DCC_Namespace>Winapi;System.Win;$(DCC_Namespace)</DCC_Namespace>
    </PropertyGroup>
    <PropertyGroup Condition="'$(Cfg_1)'!=''">
        <DCC_Define>DEBUG;$(DCC_Define)</DCC_Define>
        <DCC_Optimize>false</DCC_Optimize>
        <DCC_GenerateStackFrames>true</DCC_GenerateStackFrames>
    </PropertyGroup>
    <PropertyGroup Condition="'$(Cfg_2)'!=''">
        <DCC_Define>RELEASE;$(DCC_Define)</DCC_Define>
        <DCC_DebugInformation>0</DCC_DebugInformation>
        <DCC_LocalDebugSymbols>false</DCC_LocalDebugSymbols>
    </PropertyGroup>
    <PropertyGroup Condition="'$(Cfg_2_Win32)'!=''">
        <DCC_ExeOutput>.\Win32\Release</DCC_ExeOutput>
        <DCC_UNSAFE_CAST>true</DCC_UNSAFE_CAST>
    </PropertyGroup>
)";
    for (int i = 0; i < 1000; ++i)
      x += "    <PropertyGroup Condition=\"'$(Platform)'=='P" + std::to_string(i) + "'\">\n        <Extra_Value>" +
           std::to_string(i) + "</Extra_Value>\n    </PropertyGroup>\n";
    x += "    <ItemGroup>\n        <DelphiCompile Include=\"$(MainSource)\"><MainSource>MainSource</MainSource>"
         "</DelphiCompile>\n";
    for (int i = 0; x.size() < 10u * 1024 * 1024 - 1024; ++i)
      x += "        <DCCReference Include=\"..\\src\\units\\Unit" + std::to_string(i) +
           ".pas\">\n            <Form>Form" + std::to_string(i) + "</Form>\n        </DCCReference>\n";
    x += R"(        <BuildConfiguration Include="Base"><Key>Base</Key></BuildConfiguration>
        <BuildConfiguration Include="Debug"><Key>Cfg_1</Key><CfgParent>Base</CfgParent></BuildConfiguration>
        <BuildConfiguration Include="Release"><Key>Cfg_2</Key><CfgParent>Base</CfgParent></BuildConfiguration>
    </ItemGroup>
    <ProjectExtensions><Borland.Personality>Delphi.Personality.12</Borland.Personality></ProjectExtensions>
</Project>
)";
    std::ofstream(path, std::ios::binary) << x;
    size = x.size();
  }
  ~Fixture() { fs::remove_all(dir); }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

void BM_SettingsLoader(benchmark::State& state) {
  const Fixture& f = Data();
  const String file = FromUtf8(f.path);
  for (auto _ : state) {
    TDelphiCompilerOptions options;
    String error;
    IQLDelphiSettingsLoaderPtr loader = CreateSettingsLoader(TCompilerVersion::Delphi12);
    if (!loader->LoadSettings(file, AllProjectSettings, u"Release", u"Win32", options, error)) {
      state.SkipWithError(ToUtf8(error).c_str());
      break;
    }
    benchmark::DoNotOptimize(options.GetSearchPath());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}

void BM_LibXml2ReadFile(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadFile(f.path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (!doc) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}

// The same parse from memory: the file read whole with read(), then xmlReadMemory.
void BM_LibXml2ReadMemory(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) {
    std::string bytes(f.size, '\0');
    const int fd = open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0) close(fd);
    xmlDocPtr doc = read ? xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), f.path.c_str(), nullptr,
                                         XML_PARSE_NONET | XML_PARSE_NOBLANKS)
                         : nullptr;
    if (!doc) {
      state.SkipWithError("read or parse failed");
      break;
    }
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}

BENCHMARK(BM_SettingsLoader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibXml2ReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibXml2ReadMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ql::InitializeCoreModules();
  RegisterCompilerOptionsClass();
  return ql::bench::RunKeepingHeap(argc, argv);
}

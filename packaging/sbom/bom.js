'use strict'
// The release's bill of materials, OUT/hello-VERSION.cdx.json (CycloneDX 1.6, JSON), made with
// CycloneDX's own library: its models, its serializer with sorted lists and its validator.
//
// It names every package in OUT with its SHA-256, and for the executable of each build folder
// given: this program (its version, commit and licence), what is linked into it and what it loads
// at run time (the table `kinds` below), and the tools that made it (compiler, linker, packagers),
// each with its version as dpkg's records on the building machine give it. Dated by the commit and
// sorted, so that it repeats byte for byte.
//
// usage: packaging/sbom/bom.sh OUT BUILD_DIR...   (which runs this with the library)

const childProcess = require('node:child_process')
const crypto = require('node:crypto')
const fs = require('node:fs')
const path = require('node:path')
const library = require('@cyclonedx/cyclonedx-library')
const { v5: uuid5 } = require('uuid')
const which = require('which')
const { Enums, Models, Serialize, Validation } = library

const SOURCE = path.resolve(__dirname, '..', '..')
const GCC_RUNTIME = 'GPL-3.0-or-later WITH GCC-exception-3.1'
const LINKED = 'linked into the executable'

class Failure extends Error {}

// run(COMMAND, ARGS): what COMMAND prints, trimmed; a command that fails is a failure of its own.
function run (command, args) {
  const ran = childProcess.spawnSync(command, args, { encoding: 'utf8' })
  if (ran.error || ran.status !== 0) {
    throw new Failure(`${command} ${args.join(' ')} failed: ${ran.error ?? ran.stderr.trim()}`)
  }
  return ran.stdout.trim()
}

// The release's facts, by cmake/facts.cmake.
function facts (...fields) {
  const lines = run('cmake', ['-D', `fields=${fields.join(' ')}`, '-P', path.join(SOURCE, 'cmake', 'facts.cmake')])
  return Object.fromEntries(lines.split('\n').map((value, i) => [fields[i], value]))
}

// The Debian package that holds FILE and its version, from dpkg's records, or undefined.
function debianPackage (file) {
  if (!file || !path.isAbsolute(file) || !fs.existsSync(file)) return undefined
  const real = fs.realpathSync(file)
  // dpkg knows the files of a merged /usr by the names that the packages gave them.
  for (const candidate of [real, file, real.replace(/^\/usr\/(s?bin|lib)\//, '/$1/')]) {
    // dpkg-query -S fails for a file of no package: the next name is tried.
    const asked = childProcess.spawnSync('dpkg-query', ['-S', candidate], { encoding: 'utf8' })
    if (asked.error) throw new Failure(`dpkg-query, which gives the packages' versions, could not run: ${asked.error}`)
    const owner = asked.stdout.trim()
    if (owner) {
      const fields = owner.split(':')
      const name = (fields.length === 2 ? fields[0] : fields.slice(0, 2).join(':')).split(',')[0].trim()
      return { name, version: run('dpkg-query', ['-W', '-f=${Version}', name]) }
    }
  }
  return undefined
}

// A build folder's settings: its cache, and what the toolchain set without caching it, as CMake
// recorded the compiler it found.
function settings (build) {
  const cache = path.join(build, 'CMakeCache.txt')
  if (!fs.existsSync(cache)) {
    throw new Failure(`${build} is no build folder: there is no CMakeCache.txt to tell what made its packages`)
  }
  const values = {}
  for (const line of fs.readFileSync(cache, 'utf8').split('\n')) {
    const match = /^([A-Za-z_0-9]+):[A-Z]+=(.*)$/.exec(line)
    if (match) values[match[1]] = match[2]
  }
  const files = path.join(build, 'CMakeFiles')
  for (const version of fs.readdirSync(files).sort()) {
    const folder = path.join(files, version)
    if (!fs.statSync(folder).isDirectory()) continue
    for (const recorded of fs.readdirSync(folder).filter(f => /^CMake.*\.cmake$/.test(f)).sort()) {
      for (const line of fs.readFileSync(path.join(folder, recorded), 'utf8').split('\n')) {
        const match = /^set\((CMAKE_CXX_COMPILER|CMAKE_LINKER|CMAKE_SYSTEM_NAME) "(.+)"\)$/.exec(line.trim())
        if (match && !(match[1] in values)) values[match[1]] = match[2]
      }
    }
  }
  return values
}

// The document's components, one for each bom-ref, and the packagers.
const components = new Map()
const tools = new Map()

function component (type, ref, name, { version, purl, licence, spdx, how, supplier } = {}) {
  if (!components.has(ref)) {
    components.set(ref, new Models.Component(type, name, {
      bomRef: ref,
      version,
      purl,
      licenses: new Models.LicenseRepository(
        licence ? [new Models.LicenseExpression(licence)] : spdx ? [new Models.SpdxLicense(spdx)] : []),
      properties: new Models.PropertyRepository(how ? [new Models.Property('hello:part', how)] : []),
      supplier: supplier ? new Models.OrganizationalEntity({ name: supplier }) : undefined
    }))
  }
  return components.get(ref)
}

// A Debian package that debianPackage() found: a part of an executable with its licence and how
// it is a part, or without them a tool; undefined for none.
function debian (found, { licence, how } = {}) {
  if (!found) return undefined
  const [name, arch] = found.name.split(':')
  const ref = `pkg:deb/debian/${name}@${found.version}` + (arch ? `?arch=${arch}` : '')
  if (how) {
    return component(Enums.ComponentType.Library, ref, name, { version: found.version, purl: ref, licence, how })
  }
  if (!tools.has(ref)) {
    tools.set(ref, new Models.Component(Enums.ComponentType.Application, name,
      { bomRef: ref, version: found.version, purl: ref }))
  }
  return tools.get(ref)
}

// What is in each kind of executable: the first kind whose `is` its build's settings pass. Each
// part is found by `part(build)`, given the build's settings (`build.settings`), its compiler's
// answer to an option (`build.print(option)`) and the release's facts (`build.facts`).
const libgcc = {
  part (build) {
    let file = build.print('-print-libgcc-file-name')
    const target = build.settings.HELLO_CXX_TARGET
    if (!path.isAbsolute(file) && target) {
      // Clang takes libgcc from the folder of the target's GCC, which it is told (-L).
      file = run(`${target}-gcc`, ['-print-libgcc-file-name'])
    }
    return debian(debianPackage(file), { licence: GCC_RUNTIME, how: LINKED })
  }
}
// The C runtime DLL that hello.exe loads: msvcrt.dll, which every Windows has, or the Universal
// C Runtime's ucrtbase.dll, which Windows 10 and later have.
const windowsRuntime = {
  part: build => build.settings.MINGW_RUNTIME === 'ucrt'
    ? component(Enums.ComponentType.Library, 'windows:ucrtbase.dll', 'ucrtbase.dll',
      { supplier: 'Microsoft', how: 'loaded at run time, part of Windows 10 and later' })
    : component(Enums.ComponentType.Library, 'windows:msvcrt.dll', 'msvcrt.dll',
      { supplier: 'Microsoft', how: 'loaded at run time, part of Windows' })
}
// fromSource(RECORDED, WHAT, LICENCE): a part linked in that was built from a Debian source
// package, by the source and version that its build recorded in the file RECORDED.
function fromSource (recorded, what, licence) {
  const [source, version] = fs.readFileSync(recorded, 'utf8').split(/\s+/)
  const ref = `pkg:deb/debian/${source}@${version}?arch=source`
  return component(Enums.ComponentType.Library, ref, `${source} (${what}, built from source)`,
    { version, purl: ref, licence, how: LINKED })
}
// printed(OPTION, LICENCE, HOW): the Debian package of the file that the compiler names.
const printed = (option, licence, how) => ({
  part: build => debian(debianPackage(build.print(option)), { licence, how })
})
const kinds = [
  // Windows on ARM64
  {
    is: s => s.CMAKE_SYSTEM_NAME === 'Windows' && s.HELLO_ARM64_SYSROOT,
    executable: 'hello.exe',
    parts: [
      // Its libgcc.a is this project's own, and holds __chkstk alone.
      {
        part: build => component(Enums.ComponentType.Library, 'hello:chkstk',
          '__chkstk (cmake/runtimes/aarch64-w64-mingw32/chkstk.S)',
          { version: build.facts.VERSION, spdx: build.facts.LICENSE, how: LINKED })
      },
      // Its C runtime, for msvcrt.dll or the UCRT, is built from the source version that the
      // sysroot records.
      {
        part: build => fromSource(path.join(build.settings.HELLO_ARM64_SYSROOT, 'source-version'),
          'C runtime for Windows', 'ZPL-2.1')
      },
      windowsRuntime
    ]
  },
  // Windows x86-64 against the Universal C Runtime, whose mingw-w64 runtime is built from source
  {
    is: s => s.CMAKE_SYSTEM_NAME === 'Windows' && s.MINGW_RUNTIME === 'ucrt' && s.HELLO_UCRT_SYSROOT,
    executable: 'hello.exe',
    parts: [
      libgcc,
      {
        part: build => fromSource(path.join(build.settings.HELLO_UCRT_SYSROOT, 'source-version'),
          'C runtime for Windows', 'ZPL-2.1')
      },
      windowsRuntime
    ]
  },
  // Windows x86-64 against msvcrt.dll, with Debian's mingw-w64
  {
    is: s => s.CMAKE_SYSTEM_NAME === 'Windows',
    executable: 'hello.exe',
    parts: [libgcc, printed('-print-file-name=crt2.o', 'ZPL-2.1', LINKED), windowsRuntime]
  },
  // WebAssembly for WASI: wasi-libc (its licences as Debian's copyright file gives them: its own
  // CC0 code, cloudlibc's BSD, musl's MIT and the WASI headers' Apache), and clang's builtins;
  // libc++ is on the link line, but the program takes nothing from it
  {
    is: s => s.CMAKE_SYSTEM_NAME === 'WASI',
    executable: 'hello.wasm',
    parts: [
      printed('-print-libgcc-file-name', 'Apache-2.0 WITH LLVM-exception', LINKED),
      printed('-print-file-name=libc.a', 'CC0-1.0 AND BSD-2-Clause AND MIT AND Apache-2.0', LINKED)
    ]
  },
  // Linux against musl: Debian's musl-dev, or where Debian has none for the CPU, the musl that
  // cmake/runtimes/musl/setup.sh built from Debian's source package, by the version that it recorded
  {
    is: s => s.HELLO_LIBC === 'musl',
    executable: 'hello',
    parts: [libgcc, {
      part (build) {
        const recorded = path.join(build.settings.MUSL_LIBRARY_DIR, 'source-version')
        return fs.existsSync(recorded)
          ? fromSource(recorded, `C library for ${build.settings.HELLO_ARCH}`, 'MIT')
          : debian(debianPackage(path.join(build.settings.MUSL_LIBRARY_DIR, 'libc.a')), { licence: 'MIT', how: LINKED })
      }
    }]
  },
  // Linux against glibc
  {
    is: () => true,
    executable: 'hello',
    parts: [libgcc, printed('-print-file-name=libc.so.6', 'LGPL-2.1-or-later', 'loaded at run time')]
  }
]

// The executable of a build folder, what is in it and what made it.
function executable (folder, release) {
  const values = settings(folder)
  const kind = kinds.find(k => k.is(values))
  const sysroot = values.HELLO_ARM64_SYSROOT || values.CMAKE_SYSROOT
  const driver = [
    ...(values.HELLO_CXX_TARGET ? [`--target=${values.HELLO_CXX_TARGET}`] : []),
    ...(sysroot ? [`--sysroot=${sysroot}`] : [])]
  const build = {
    settings: values,
    facts: release,
    print: option => run(values.CMAKE_CXX_COMPILER, [...driver, option])
  }
  const label = path.basename(path.resolve(folder))
  const program = component(Enums.ComponentType.Application, `hello:${label}`, kind.executable,
    { version: release.VERSION, spdx: release.LICENSE })
  program.properties.add(new Models.Property('hello:commit', release.COMMIT))
  program.properties.add(new Models.Property('hello:build', label))
  for (const part of kind.parts.map(p => p.part(build)).filter(Boolean)) {
    program.dependencies.add(part.bomRef)
  }
  for (const tool of [values.CMAKE_CXX_COMPILER, values.CMAKE_LINKER].map(t => debian(debianPackage(t)))) {
    if (tool) program.properties.add(new Models.Property('hello:made-with', tool.bomRef.value))
  }
  return program
}

async function main (argv) {
  if (argv.length < 2) throw new Failure('usage: packaging/sbom/bom.sh OUT BUILD_DIR...')
  const [out, ...folders] = argv
  if (!fs.statSync(out, { throwIfNoEntry: false })?.isDirectory()) throw new Failure(`${out}: no such folder`)
  const release = facts('NAME', 'VERSION', 'LICENSE', 'COMMIT', 'COMMIT_TIME')

  // The packagers: cpack, and what packs the source release and the container image; the MSI's
  // tools where there is one, and the signers where keys were given.
  const packagers = ['cmake', 'gzip', 'tar', 'git', 'sha256sum']
  if (fs.readdirSync(out).some(p => p.endsWith('.msi'))) packagers.push('wixl', 'msibuild')
  if (process.env.HELLO_AUTHENTICODE_CERT) packagers.push('osslsigncode')
  if (process.env.HELLO_MINISIGN_KEY) packagers.push('minisign')
  for (const packager of packagers) debian(debianPackage(which.sync(packager, { nothrow: true })))

  const executables = new Map(folders.map(f => [fs.realpathSync(f), executable(f, release)]))

  // Every package, and which executables it holds: those of the build folders that hold a file of
  // its name, and for the container image those of the static builds.
  const name = `${release.NAME}-${release.VERSION}.cdx.json`
  const top = new Models.Component(Enums.ComponentType.Application, release.NAME, {
    bomRef: release.NAME,
    version: release.VERSION,
    licenses: new Models.LicenseRepository([new Models.SpdxLicense(release.LICENSE)]),
    properties: new Models.PropertyRepository([new Models.Property('hello:commit', release.COMMIT)])
  })
  let count = 0
  for (const file of fs.readdirSync(out).sort()) {
    if (file === name || file.startsWith('SHA256SUMS') || file.endsWith('.sha256')) continue
    // The APT repository's folder holds copies of the .deb packages, which are named already.
    if (fs.statSync(path.join(out, file)).isDirectory()) continue
    const digest = crypto.createHash('sha256').update(fs.readFileSync(path.join(out, file))).digest('hex')
    const pack = component(Enums.ComponentType.File, `package:${file}`, file)
    pack.hashes.set(Enums.HashAlgorithm['SHA-256'], digest)
    top.dependencies.add(pack.bomRef)
    count++
    for (const [folder, program] of executables) {
      const holds = file.endsWith('-oci.tar')
        ? fs.readdirSync(folder).some(f => /^hello-.*-static\.tar\.gz$/.test(f))
        : fs.existsSync(path.join(folder, file))
      if (holds) pack.dependencies.add(program.bomRef)
    }
  }

  const bom = new Models.Bom({
    version: 1,
    serialNumber: 'urn:uuid:' + uuid5(`${release.NAME} ${release.VERSION} ${release.COMMIT}`, uuid5.URL),
    metadata: new Models.Metadata({
      timestamp: new Date(Number(release.COMMIT_TIME) * 1000),
      tools: new Models.Tools({ components: new Models.ComponentRepository(tools.values()) }),
      component: top
    }),
    components: new Models.ComponentRepository(components.values())
  })
  const json = new Serialize.JsonSerializer(new Serialize.JSON.Normalize.Factory(library.Spec.Spec1dot6))
    .serialize(bom, { sortLists: true, space: 1 }) + '\n'
  const invalid = await new Validation.JsonStrictValidator(library.Spec.Version.v1dot6).validate(json)
  if (invalid !== null) {
    throw new Failure(`the bill of materials is not valid CycloneDX 1.6: ${JSON.stringify(invalid)}`)
  }
  fs.writeFileSync(path.join(out, name), json)
  console.log(`${path.join(out, name)} names ${count} packages`)
}

main(process.argv.slice(2)).catch(error => {
  console.error(`packaging/sbom/bom.js: ${error instanceof Failure ? error.message : error.stack}`)
  process.exitCode = 1
})

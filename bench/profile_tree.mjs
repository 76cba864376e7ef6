// A directory tree shaped like a Chromium profile, made the same, byte for byte, from the same
// seed: thousands of small files (extensions' scripts and icons, LevelDB logs and tables, site
// blobs) and some large databases. Text-like parts (JSON records, scripts, database pages with
// free space) compress; images, blobs and encrypted values are random and do not.
//
//   makeProfileTree(dir, totalBytes, seed) -> { files, bytes, randomBytes }
import { createCipheriv, createHash } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

// mulberry32: small, fast and the same everywhere.
function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (low, high) => low + Math.floor(next() * (high - low + 1));
  const pick = (list) => list[Math.floor(next() * list.length)];
  // Sizes spread over orders of magnitude, as a profile's files are.
  const logSize = (low, high) => Math.round(Math.exp(Math.log(low) + next() * (Math.log(high) - Math.log(low))));
  return { next, int, pick, logSize };
}

// Random bytes: AES-256-CTR over zeros, keyed by the seed and a name, so each file's noise is its
// own and the whole is the same for the same seed.
function randomBytes(seed, name, size) {
  const key = createHash('sha256').update(`${seed}:${name}`).digest();
  const cipher = createCipheriv('aes-256-ctr', key, Buffer.alloc(16));
  return Buffer.concat([cipher.update(Buffer.alloc(size)), cipher.final()]).subarray(0, size);
}

const words = ('account action active address agent album answer archive article audio author avatar ' +
  'background badge banner basket block board book bookmark border bottom browser button cache calendar ' +
  'camera canvas card cart catalog category channel chart checkout client cloud code collection color ' +
  'column comment config console contact content context cookie count country course cursor dashboard ' +
  'data date default delete design device dialog display document domain download draft editor element ' +
  'email entry event export extension feature feed field file filter folder font footer form frame gallery ' +
  'graph group header height history home host icon image import index input item label language layout ' +
  'level library link list local location login manager market media menu message method mobile model ' +
  'module network news notice number object offer option order origin output page panel password path ' +
  'payment photo player plugin policy popup post preview price print privacy product profile project ' +
  'query queue range reader record region report request result review route rule sale schema screen ' +
  'script search section secure select server service session setting share shop size slide source ' +
  'status storage store stream style summary support sync system table tag task template theme thread ' +
  'ticket title token tool topic track traffic update upload user value version video view visit window ' +
  'worker zone').split(' ');
const tlds = ['com', 'org', 'net', 'cn', 'io', 'dev', 'co.uk', 'de', 'jp'];

function url(r) {
  const host = `${r.pick(words)}${r.next() < 0.5 ? `-${r.pick(words)}` : ''}.${r.pick(tlds)}`;
  const parts = Array.from({ length: r.int(0, 4) }, () => r.pick(words)).join('/');
  return `https://www.${host}/${parts}${r.next() < 0.4 ? `?id=${r.int(1, 999999)}&ref=${r.pick(words)}` : ''}`;
}

// JSON-like records: what history, preferences, local storage and session data hold.
function record(r) {
  const title = Array.from({ length: r.int(2, 9) }, () => r.pick(words)).join(' ');
  return `{"id":${r.int(1, 9999999)},"url":"${url(r)}","title":"${title}","visit_count":${r.int(1, 300)},` +
    `"last_visit_time":"${13300000000000000 + r.int(0, 99999999)}","typed":${r.next() < 0.2},` +
    `"${r.pick(words)}":"${r.pick(words)}_${r.int(0, 99999)}"}\n`;
}

function textBytes(r, size) {
  const parts = [];
  let length = 0;
  while (length < size) {
    const line = record(r);
    parts.push(line);
    length += line.length;
  }
  return Buffer.from(parts.join(''), 'latin1').subarray(0, size);
}

// Script-like text: an extension's JavaScript, CSS and HTML.
function scriptBytes(r, size) {
  const parts = [];
  let length = 0;
  while (length < size) {
    const a = r.pick(words);
    const b = r.pick(words);
    const line = r.next() < 0.5
      ? `  function ${a}${b[0].toUpperCase()}${b.slice(1)}(${r.pick(words)}, options) { return this.${r.pick(words)}.get("${url(r)}", ${r.int(0, 9999)}); }\n`
      : `  const ${a}_${r.int(0, 999)} = { ${b}: "${r.pick(words)}", ${r.pick(words)}: ${r.int(0, 65535)}, enabled: ${r.next() < 0.5} };\n`;
    parts.push(line);
    length += line.length;
  }
  return Buffer.from(parts.join(''), 'latin1').subarray(0, size);
}

// A database file as SQLite leaves one: 4 KiB pages, each partly filled with records (some of
// them random, as encrypted values and thumbnails are) and the rest free (zeros).
function databaseBytes(r, seed, name, size, randomShare) {
  const page = 4096;
  const out = Buffer.alloc(Math.ceil(size / page) * page);
  const noise = randomBytes(seed, name, out.length);
  for (let at = 0; at < out.length; at += page) {
    const used = Math.floor(page * (0.55 + 0.4 * r.next()));
    if (r.next() < randomShare) noise.copy(out, at, at, at + used);
    else textBytes(r, used).copy(out, at);
  }
  return out.subarray(0, size);
}

// A LevelDB table or log: records with random runs between them (compressed values, keys' hashes).
function levelDbBytes(r, seed, name, size, randomShare) {
  const out = Buffer.alloc(size);
  const noise = randomBytes(seed, name, size);
  for (let at = 0; at < size;) {
    const run = Math.min(size - at, r.int(256, 16384));
    if (r.next() < randomShare) noise.copy(out, at, at, at + run);
    else textBytes(r, run).copy(out, at);
    at += run;
  }
  return out;
}

const hex = (r, n) => Array.from({ length: n }, () => '0123456789abcdef'[r.int(0, 15)]).join('');
const extensionId = (r) => Array.from({ length: 32 }, () => 'abcdefghijklmnop'[r.int(0, 15)]).join('');

// The list of files: [path, size, kind, randomShare]. Small files have sizes of their own; the
// large files share what is left of totalBytes by their weights.
function plan(r, totalBytes) {
  const small = [];
  const seen = new Set();
  const add = (path, size, kind, share = 0) => {
    if (seen.has(path)) return;
    seen.add(path);
    small.push([path, size, kind, share]);
  };
  const scale = totalBytes / 500e6;
  const count = (n) => Math.max(1, Math.round(n * Math.min(1, scale)));

  add('Local State', 48 * 1024, 'text');
  add('First Run', 0, 'text');
  add('Last Version', 14, 'text');
  add('Default/Preferences', 180 * 1024, 'text');
  add('Default/Secure Preferences', 40 * 1024, 'text');
  add('Default/Bookmarks', 260 * 1024, 'text');
  add('Default/TransportSecurity', 90 * 1024, 'text');
  add('Default/Network Persistent State', 30 * 1024, 'text');
  for (const db of ['Login Data', 'Top Sites', 'Shortcuts', 'Network Action Predictor', 'Affiliation Database',
    'Account Web Data', 'trusted_vault.pb', 'DIPS', 'heavy_ad_intervention_opt_out.db']) {
    add(`Default/${db}`, r.logSize(40 * 1024, 3 << 20), 'db', 0.2);
    add(`Default/${db}-journal`, 0, 'text');
  }

  // Extensions: scripts, styles, pages, a manifest and their icons.
  for (let e = 0; e < count(40); e += 1) {
    const dir = `Default/Extensions/${extensionId(r)}/${r.int(1, 9)}.${r.int(0, 40)}.${r.int(0, 999)}_0`;
    add(`${dir}/manifest.json`, r.logSize(800, 6000), 'script');
    for (let f = 0, files = r.int(40, 160); f < files; f += 1) {
      const folder = r.pick(['js', 'js/lib', 'css', 'html', '_locales/en', '_locales/zh_CN', 'images', 'icons']);
      const image = folder === 'images' || folder === 'icons';
      const ext = image ? r.pick(['png', 'webp']) : r.pick(['js', 'js', 'json', 'css', 'html']);
      add(`${dir}/${folder}/${r.pick(words)}_${f}.${ext}`, image ? r.logSize(300, 40000) : r.logSize(400, 60000),
        image ? 'random' : 'script');
    }
  }

  // LevelDB directories: the small files of each, and a few tables.
  const levelDbs = ['Default/Local Storage/leveldb', 'Default/Session Storage', 'Default/Sync Data/LevelDB',
    'Default/shared_proto_db', 'Default/shared_proto_db/metadata', 'Default/Service Worker/Database',
    'Default/GCM Store', 'Default/Extension State', 'Default/Extension Rules', 'Default/Site Characteristics Database',
    'Default/Feature Engagement Tracker/AvailabilityDB', 'Default/commerce_subscription_db', 'Default/Segmentation Platform/SignalDB'];
  for (let s = 0; s < count(60); s += 1) {
    levelDbs.push(`Default/IndexedDB/https_${r.pick(words)}-${r.pick(words)}.${r.pick(tlds)}_0.indexeddb.leveldb`);
  }
  for (const dir of levelDbs) {
    add(`${dir}/CURRENT`, 16, 'text');
    add(`${dir}/LOCK`, 0, 'text');
    add(`${dir}/LOG`, r.logSize(200, 8000), 'text');
    add(`${dir}/LOG.old`, r.logSize(200, 8000), 'text');
    add(`${dir}/MANIFEST-${String(r.int(1, 999)).padStart(6, '0')}`, r.logSize(50, 4000), 'random');
    for (let t = 0, tables = r.int(1, 6); t < tables; t += 1) {
      add(`${dir}/${String(r.int(1, 99999)).padStart(6, '0')}.${r.pick(['ldb', 'ldb', 'log'])}`,
        r.logSize(2000, 400000), 'leveldb', 0.35);
    }
  }

  // Site blobs kept by IndexedDB and the file system API: random, of every size.
  for (let b = 0; b < count(1800); b += 1) {
    const site = `https_${words[b % 40]}.com_0`;
    add(`Default/IndexedDB/${site}.indexeddb.blob/1/${hex(r, 2)}/${b.toString(16)}`, r.logSize(1000, 300000), 'random');
  }
  for (let b = 0; b < count(600); b += 1) {
    add(`Default/File System/${String(r.int(0, 20)).padStart(3, '0')}/t/${hex(r, 2)}/${String(b).padStart(8, '0')}`,
      r.logSize(500, 80000), 'random');
  }
  for (let s = 0; s < count(12); s += 1) {
    add(`Default/Sessions/${r.pick(['Session', 'Tabs'])}_${13370000000000000 + r.int(0, 9999999)}`, r.logSize(20000, 600000), 'leveldb', 0.3);
  }

  // The large files take what is left, by weight.
  const large = [
    ['Default/History', 80, 'db', 0.05],
    ['Default/Favicons', 30, 'db', 0.7],
    ['Default/Web Data', 18, 'db', 0.15],
    ['Default/Cookies', 8, 'db', 0.5],
    ['Default/Media History', 6, 'db', 0.2],
    ['Default/Visited Links', 4, 'random', 1],
    ['Default/Local Storage/leveldb/103911.ldb', 24, 'leveldb', 0.35],
    ['Default/Local Storage/leveldb/104002.ldb', 18, 'leveldb', 0.35],
    ['Default/IndexedDB/https_mail.example.com_0.indexeddb.leveldb/100412.ldb', 30, 'leveldb', 0.5],
    ['Default/IndexedDB/https_docs.example.com_0.indexeddb.leveldb/100207.ldb', 22, 'leveldb', 0.5],
    ['Default/IndexedDB/https_video.example.com_0.indexeddb.blob/1/00/7f3', 60, 'random', 1],
    ['Default/IndexedDB/https_maps.example.com_0.indexeddb.blob/1/00/2a', 40, 'random', 1],
    ['Default/optimization_guide_hint_cache_store/100031.ldb', 10, 'leveldb', 0.2],
  ];
  const smallBytes = small.reduce((sum, f) => sum + f[1], 0);
  const left = Math.max(0, totalBytes - smallBytes);
  const weights = large.reduce((sum, f) => sum + f[1], 0);
  const files = [...small];
  let given = 0;
  large.forEach(([path, weight, kind, share], i) => {
    const size = i === large.length - 1 ? left - given : Math.floor((left * weight) / weights);
    given += size;
    files.push([path, size, kind, share]);
  });
  return files;
}

export function makeProfileTree(dir, totalBytes, seed) {
  const r = generator(seed);
  const files = plan(r, totalBytes);
  let bytes = 0;
  let randomBytesTotal = 0;
  const made = new Set();
  for (const [path, size, kind, share] of files) {
    let data;
    if (kind === 'text') data = textBytes(r, size);
    else if (kind === 'script') data = scriptBytes(r, size);
    else if (kind === 'random') data = randomBytes(seed, path, size);
    else if (kind === 'db') data = databaseBytes(r, seed, path, size, share);
    else data = levelDbBytes(r, seed, path, size, share);
    const target = join(dir, path);
    const parent = dirname(target);
    if (!made.has(parent)) {
      mkdirSync(parent, { recursive: true });
      made.add(parent);
    }
    writeFileSync(target, data);
    bytes += size;
    if (kind === 'random') randomBytesTotal += size;
  }
  return { files: files.length, bytes, randomBytes: randomBytesTotal };
}

// Launch settings as the dialogs edit them: the start pages as one text, a URL a line.
export function settingsForm(settings) {
  return {
    remark: settings?.remark ?? '',
    startUrls: (settings?.startUrls ?? []).join('\n'),
    proxy: settings?.proxy ?? '',
    args: settings?.args ?? '',
    automation: settings?.automation === true,
  }
}

// The record the backend takes: blank lines and the blanks around a URL or the proxy go;
// the remark and the arguments stay as typed.
export function settingsRecord(form) {
  return {
    remark: form.remark,
    startUrls: form.startUrls
      .split('\n')
      .map((url) => url.trim())
      .filter((url) => url !== ''),
    proxy: form.proxy.trim(),
    args: form.args,
    automation: form.automation === true,
  }
}

// Whether two forms make the same record: what only differs in blanks the record drops is no
// change.
export function sameSettings(form, other) {
  return JSON.stringify(settingsRecord(form)) === JSON.stringify(settingsRecord(other))
}

// An argument vector as one line to read: an argument holding a blank or a quote, or empty, in
// double quotes, as the 启动参数 field takes them; the others as they are.
export function commandLine(argv) {
  return argv.map((arg) => (arg === '' || /[\s"]/.test(arg) ? `"${arg}"` : arg)).join(' ')
}

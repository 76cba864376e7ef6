window.lumoset.main.App.Greet('World').then(
  (text) => { document.getElementById('greeting').textContent = text; },
  (error) => { document.getElementById('greeting').textContent = `error: ${error}`; });
